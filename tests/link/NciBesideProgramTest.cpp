#include <gtest/gtest.h>

#include "link/NciBinding.h"

// This program lies beside a library file of the expected name.
TEST(NciBindingBesideProgram, DefaultBindFindsTheLibraryNextToTheExecutable) {
  TNciBinding& nci = Nci();
  EXPECT_EQ(&nci, &Nci());
  ASSERT_EQ(nci.Bind(), 0) << nci.LoadError();
  EXPECT_EQ(nci.BoundEntryPoints(), 5);
  EXPECT_TRUE(nci.SetProtocol(1));
  nci.Unbind();
}
