/*
 * Opens a numbered serial port as an exclusive raw line and moves bytes over it within deadlines.
 * Open resolves COMn to a device through the port map, opens it non-blocking, then turns it away
 * if it is no terminal, if another flock holder has it, or if another process has it open in
 * /proc. Only after that does it apply the line settings and flush stale bytes. Send and Receive
 * never block in the system calls themselves: each waits through WaitFor on the shared Fd and
 * cancel signal, so every wait ends at the deadline or on cancel.
 */
#include "SerialTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace nci {
namespace {

// Pause before the second look for another holder, so a line held only for an instant is not
// reported busy.
constexpr Milliseconds HolderRecheck(50);

struct SpeedCode {
  int Baud;
  speed_t Code;
};

// The only rates the line accepts; a baud not listed here, such as 14400, has no code.
constexpr SpeedCode Speeds[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
    {230400, B230400},   {460800, B460800},   {921600, B921600},
};

// B0 is the "not found" answer; IsSupportedSpeed and Configure both treat it as an unsupported
// rate.
speed_t SpeedCodeFor(int baud) {
  for (const auto& s : Speeds)
    if (s.Baud == baud) return s.Code;
  return B0;
}

// Any value other than 5, 6 or 7 gives 8 bits, including out-of-range ones such as 0 or 9.
tcflag_t CharacterSize(int dataBits) {
  switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

// Another process that has the line open, as "name, pid N"; "" when none
// is seen. A program that opened it without a lock would otherwise share
// every byte with us, and TIOCEXCL only keeps out those who come later.
std::string OtherHolderOf(const std::string& device) {
  // Only a character device is searched for; a missing path or a plain file gives "" and no one is
  // blamed.
  struct stat line {};
  if (::stat(device.c_str(), &line) != 0 || !S_ISCHR(line.st_mode)) return {};
  const std::string self = std::to_string(::getpid());
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return {};
  std::string holder;
  while (const dirent* process = ::readdir(processes)) {
    const std::string pid = process->d_name;
    // Only numeric entries are processes; our own pid is skipped because the descriptor we just
    // opened would match.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* open = ::opendir(fds.c_str());
    if (open == nullptr) continue;  // gone, or not ours to look into
    while (const dirent* fd = ::readdir(open)) {
      struct stat target {};
      // Skips "." and ".."; stat follows each fd link to the file it points at.
      if (fd->d_name[0] == '.' || ::stat((fds + "/" + fd->d_name).c_str(), &target) != 0) continue;
      // Matching on st_rdev catches the same device reached by another name, such as a by-id
      // symlink.
      if (S_ISCHR(target.st_mode) && target.st_rdev == line.st_rdev) {
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        std::getline(comm, name);
        // The comm line "minicom" and pid 1234 give "minicom, pid 1234"; an empty name gives "pid
        // 1234".
        holder = (name.empty() ? std::string("pid ") : name + ", pid ") + pid;
        break;
      }
    }
    ::closedir(open);
    // The first process found is enough to report busy.
    if (!holder.empty()) break;
  }
  ::closedir(processes);
  return holder;
}

}  // namespace

SerialTransport::SerialTransport(int portNumber, int baud, int dataBits, const CancelSignal& cancel,
                                 portmap::SystemRoots roots)
    : PortNumber(portNumber), Baud(baud), DataBits(dataBits), Cancel(cancel), Roots(std::move(roots)) {}

// Destruction closes abruptly; this transport's Close ignores the graceful flag anyway.
SerialTransport::~SerialTransport() { Close(false); }

bool SerialTransport::IsSupportedSpeed(int baud) { return SpeedCodeFor(baud) != B0; }

// Port 3 resolved to /dev/ttyS2 reads "COM3 (/dev/ttyS2)"; before Open resolves a device it is
// just "COM3".
std::string SerialTransport::PortLabel() const {
  const std::string com = "COM" + std::to_string(PortNumber);
  return DevicePath.empty() ? com : com + " (" + DevicePath + ")";
}

std::string SerialTransport::Describe() const {
  // For example "serial COM3 (/dev/ttyS2) 9600 8N1".
  return "serial " + PortLabel() + " " + std::to_string(Baud) + " " + std::to_string(DataBits) + "N1";
}

OpenResult SerialTransport::Open(Deadline) {
  // Drops any descriptor from an earlier Open, so reopening does not leak one.
  Close(false);
  const auto port = portmap::FindPort(PortNumber, Roots);
  if (!port) {
    DevicePath.clear();
    // A number the map remembers but cannot find now may come back when replugged, so it is
    // retryable; a never-known number is final.
    if (const auto known = portmap::FindRememberedPort(PortNumber, Roots))
      return OpenResult::Retryable("COM" + std::to_string(PortNumber) + " (" + known->FriendlyName +
                                       "): device gone - was the adapter unplugged?",
                                   ncireason::PortGone, {"COM" + std::to_string(PortNumber) + " (" + known->FriendlyName + ")"});
    const std::string mapFile = Roots.MapFile.empty() ? portmap::MapFilePath() : Roots.MapFile;
    return OpenResult::Final("COM" + std::to_string(PortNumber) +
                                 " is not a known serial port - pick one in the serial options, or add the device there "
                                 "(\"Aggiungi…\") or give qr5-cli its path (the port list is " + mapFile + ")",
                             ncireason::UnknownPort, {"COM" + std::to_string(PortNumber), mapFile});
  }
  DevicePath = port->Device;

  // O_NONBLOCK keeps open and I/O from blocking, since waiting is left to poll; O_NOCTTY keeps the
  // line from becoming our controlling terminal.
  const int fd = ::open(DevicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // Permission and busy errors cannot heal by retrying; a vanished device can, and an unknown
    // errno is also retryable, with its number passed along.
    switch (error) {
      case EACCES:
      case EPERM:
        return OpenResult::Final(PortLabel() +
                                     ": permission denied - add your user to the 'dialout' group and log in again",
                                 ncireason::PermissionDenied, {PortLabel()});
      case EBUSY:
        return OpenResult::Final(PortLabel() + ": port busy - another program holds it", ncireason::PortBusy,
                                 {PortLabel()});
      case ENOENT:
      case ENODEV:
      case ENXIO:
      case EIO:
        return OpenResult::Retryable(PortLabel() + ": device gone - was the adapter unplugged?", ncireason::PortGone,
                                     {PortLabel()});
      default:
        return OpenResult::Retryable(PortLabel() + ": cannot open: " + std::strerror(error), ncireason::CannotOpenPort,
                                     {PortLabel(), std::to_string(error)});
    }
  }
  // A device that is no terminal (a path mistyped for another device) is said
  // to be so before anyone else that has it open is blamed for holding it.
  if (::isatty(fd) == 0) {
    ::close(fd);
    return OpenResult::Final(PortLabel() + ": not a serial port", ncireason::NotSerialPort, {PortLabel()});
  }
  // Two programs on one line garble each other's frames: insist on being alone.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return OpenResult::Final(PortLabel() + ": port busy - another program holds it", ncireason::PortBusy, {PortLabel()});
  }
  ::ioctl(fd, TIOCEXCL);
  // A look that finds someone is made again a moment later: a program (the
  // simulator flushing its line) may hold it for an instant only.
  std::string holder = OtherHolderOf(DevicePath);
  // The second look is taken only when SleepUntil returns true; otherwise the first finding
  // stands.
  if (!holder.empty() && SleepUntil(Clock::now() + HolderRecheck, Cancel)) holder = OtherHolderOf(DevicePath);
  if (!holder.empty()) {
    ::close(fd);
    return OpenResult::Final(PortLabel() + ": port busy - another program holds it (" + holder + ")", ncireason::PortBusy,
                             {PortLabel() + " (" + holder + ")"});
  }
  // The descriptor is closed here because Fd is not yet set, so Close would not reach it.
  OpenResult configured = Configure(fd);
  if (!configured.Ok) {
    ::close(fd);
    return configured;
  }
  ::tcflush(fd, TCIOFLUSH);
  // Fd is set only after every check passes, so IsOpen stays false on each failure path.
  Fd = fd;
  return OpenResult::Success();
}

// Raw mode, no parity, one stop bit, no hardware or software flow control; CLOCAL ignores the
// modem control lines.
OpenResult SerialTransport::Configure(int fd) const {
  termios tty{};
  if (::tcgetattr(fd, &tty) != 0)
    return OpenResult::Final(PortLabel() + ": not a serial port", ncireason::NotSerialPort, {PortLabel()});
  ::cfmakeraw(&tty);
  tty.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tty.c_cflag |= CharacterSize(DataBits) | CLOCAL | CREAD;
  tty.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN and VTIME at zero make read return at once with what is there; the waiting is done by
  // WaitFor.
  tty.c_cc[VMIN] = 0;
  tty.c_cc[VTIME] = 0;
  const speed_t speed = SpeedCodeFor(Baud);
  // The speed is checked after tcgetattr, so a non-terminal is reported as such before an
  // unsupported rate.
  if (speed == B0)
    return OpenResult::Final(PortLabel() + ": speed " + std::to_string(Baud) + " is not supported",
                             ncireason::SpeedNotSupported, {PortLabel(), std::to_string(Baud)});
  ::cfsetispeed(&tty, speed);
  ::cfsetospeed(&tty, speed);
  if (::tcsetattr(fd, TCSANOW, &tty) != 0)
    return OpenResult::Final(PortLabel() + ": cannot set " + std::to_string(Baud) + " baud: " + std::strerror(errno));
  return OpenResult::Success();
}

void SerialTransport::Close(bool) {
  // Safe to call repeatedly: the second call finds Fd at -1.
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
}

IoResult SerialTransport::Send(const std::vector<std::uint8_t>& bytes, Deadline deadline) {
  if (Fd < 0) return IoResult::Closed;
  std::size_t sent = 0;
  // Loops over partial writes until every byte is out; one deadline bounds the whole send, not
  // each chunk.
  while (sent < bytes.size()) {
    const ssize_t n = ::write(Fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    // A write of 0 bytes, or any error other than EINTR or EAGAIN, reaches the Closed return
    // below.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      const WaitResult waited = WaitFor(Fd, POLLOUT, deadline, Cancel);
      if (waited == WaitResult::Ready) continue;
      if (waited == WaitResult::TimedOut) return IoResult::TimedOut;
      if (waited == WaitResult::Cancelled) return IoResult::Cancelled;
    }
    return IoResult::Closed;  // adapter pulled out, or the pty's other side gone
  }
  return IoResult::Ok;
}

IoResult SerialTransport::Receive(ReceiveBuffer& into, Deadline deadline) {
  if (Fd < 0) return IoResult::Closed;
  for (;;) {
    // Always waits before reading, because the descriptor is non-blocking and VMIN is 0.
    const WaitResult waited = WaitFor(Fd, POLLIN, deadline, Cancel);
    if (waited == WaitResult::TimedOut) return IoResult::TimedOut;
    if (waited == WaitResult::Cancelled) return IoResult::Cancelled;
    // One read of up to Capacity bytes; into.Size is set only when Ok is returned.
    const ssize_t n = ::read(Fd, into.Data, ReceiveBuffer::Capacity);
    if (n > 0) {
      into.Size = static_cast<std::size_t>(n);
      return IoResult::Ok;
    }
    // Retries only when the wait said Ready yet the read was interrupted or found nothing yet; a
    // read of 0 bytes is end of file.
    if (n < 0 && (errno == EINTR || errno == EAGAIN) && waited == WaitResult::Ready) continue;
    // Said readable yet nothing to read, or an error: the adapter was pulled
    // out or the pty's other side went away.
    return IoResult::Closed;
  }
}

}  // namespace nci
