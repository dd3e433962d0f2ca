#include <gtest/gtest.h>

#include <string>

#include "common/ExecutableDirectory.h"
#include "common/Translate.h"

// Built twice: in the build tree's bin/, whose ../locale holds the catalogues,
// and in the bin/ of an install layout that has only ../share/qr5-corvex/locale.
TEST(CatalogueDirectory, BuildTreeLocaleElseInstalledShareLocale) {
  const std::string program = ExecutableDirectory();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(CatalogueDirectory(), program + (INSTALLED_LAYOUT ? "/../share/qr5-corvex/locale" : "/../locale"));
}
