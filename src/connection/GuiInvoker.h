#pragma once
// Runs controller deliveries on the Qt GUI thread and waits for them, giving
// up as soon as the controller is being destroyed.

#include "link/Qr5Controller.h"

TGuiInvoker QtGuiInvoker();
