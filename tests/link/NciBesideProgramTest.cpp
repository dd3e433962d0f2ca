#include <gtest/gtest.h>

#include "link/NciBinding.h"

// Built twice: once beside a library file of the expected name, once in the
// bin/ of an install layout whose lib/qr5-corvex/ holds it.
TEST(NciBindingBesideProgram, DefaultBindFindsTheLibraryBesideOrInstalled) {
  TNciBinding& nci = Nci();
  EXPECT_EQ(&nci, &Nci());
  ASSERT_EQ(nci.Bind(), 0) << nci.LoadError();
  EXPECT_EQ(nci.BoundEntryPoints(), 5);
  EXPECT_TRUE(nci.SetProtocol(1));
  nci.Unbind();
}
