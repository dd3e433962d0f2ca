/*
 * Checks that TNciBinding loads a shared library by path, binds whichever entry points it exports
 * and makes every call to a missing one return false. The tests use a fake library that exports
 * five of them. Unbinding, a failed load and a failed rebind each leave the object with no bound
 * entry points.
 */
#include <gtest/gtest.h>

#include "link/NciBinding.h"

namespace {

// Used after Unbind or a failed Bind. With nothing bound, every wrapper returns false and the
// error text is empty.
void ExpectEveryCallFails(TNciBinding& nci) {
  std::uint8_t request[242] = {}, response[242] = {}, params[523] = {};
  EXPECT_FALSE(nci.SetProtocol(1));
  EXPECT_FALSE(nci.CreateNewConnection(params));
  EXPECT_FALSE(nci.IsValid());
  EXPECT_FALSE(nci.SetNotifyRx(nullptr));
  EXPECT_FALSE(nci.SetNotifyError(nullptr));
  EXPECT_FALSE(nci.WaitToConnect(1));
  EXPECT_FALSE(nci.SetTxTimeout(10000));
  EXPECT_FALSE(nci.ConnectedRequest(request, response));
  EXPECT_FALSE(nci.DeleteConnection());
  EXPECT_FALSE(nci.IsConnected());
  EXPECT_EQ(nci.LastErrorText(), "");
}

}  // namespace

TEST(NciBinding, PartialLibraryBindsWhatItHasAndFailsTheRest) {
  TNciBinding nci;
  ASSERT_EQ(nci.Bind(FAKE_NCI_PATH), 0) << nci.LoadError();
  EXPECT_TRUE(nci.IsBound());
  EXPECT_EQ(nci.LoadError(), "");
  EXPECT_EQ(nci.BoundEntryPoints(), 5);

  std::uint8_t params[523] = {7};
  EXPECT_TRUE(nci.SetProtocol(1));
  EXPECT_FALSE(nci.SetProtocol(2));  // results pass through
  EXPECT_TRUE(nci.CreateNewConnection(params));
  EXPECT_TRUE(nci.IsValid());
  EXPECT_TRUE(nci.WaitToConnect(60000));
  EXPECT_FALSE(nci.IsConnected());
  EXPECT_EQ(nci.LastErrorText(), "fake failure");

  std::uint8_t request[242] = {'T'}, response[242] = {};
  EXPECT_FALSE(nci.ConnectedRequest(request, response));  // absent in this library
  EXPECT_FALSE(nci.SetTxTimeout(10000));
  EXPECT_FALSE(nci.SetNotifyRx(nullptr));
  EXPECT_FALSE(nci.DeleteConnection());

  nci.Unbind();
  EXPECT_FALSE(nci.IsBound());
  EXPECT_EQ(nci.BoundEntryPoints(), 0);
  ExpectEveryCallFails(nci);
}

TEST(NciBinding, MissingLibraryGivesMinusOneAndTheReason) {
  TNciBinding nci;
  // Bind reports failure as -1, and LoadError names the path it tried.
  EXPECT_EQ(nci.Bind("/nonexistent/libNevoCoInt13.so"), -1);
  EXPECT_FALSE(nci.IsBound());
  EXPECT_NE(nci.LoadError().find("/nonexistent/libNevoCoInt13.so"), std::string::npos) << nci.LoadError();
  ExpectEveryCallFails(nci);
}

TEST(NciBinding, RebindingReplacesTheEarlierLibrary) {
  TNciBinding nci;
  ASSERT_EQ(nci.Bind(FAKE_NCI_PATH), 0);
  // A failed second Bind drops the library bound by the first, so the earlier entry points stop
  // working as well.
  EXPECT_EQ(nci.Bind("/nonexistent/lib.so"), -1);
  EXPECT_FALSE(nci.IsBound());
  EXPECT_FALSE(nci.SetProtocol(1));
}
