// Work held back until something happens: it runs in order when released, and is dropped once
// the program is ending or when its holder goes, never run on windows being destroyed.

#include "platform/Application.h"
#include "platform/HeldWork.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class HeldWorkTest : public testing::Test
{
protected:
    void TearDown() override { ResetApplicationState(); }

    std::vector<int> ran;
};

TEST_F(HeldWorkTest, ReleaseRunsTheWorkInItsOrderOnceAndWorkAddedMeanwhileWaits)
{
    HeldWork held(nullptr, 60000);
    held.add([&] { ran.push_back(1); });
    held.add([&] {
        ran.push_back(2);
        held.add([&] { ran.push_back(3); });
    });
    EXPECT_TRUE(held.holding());
    held.release();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(held.holding());
    held.release();
    held.release();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(held.holding());
}

TEST_F(HeldWorkTest, OnceTheProgramIsEndingReleasedWorkIsDropped)
{
    HeldWork held(nullptr, 60000);
    held.add([&] { ran.push_back(1); });
    TerminateApplication();
    held.release();
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(held.holding());
}

TEST_F(HeldWorkTest, WorkStillHeldWhenItsHolderGoesIsDropped)
{
    auto held = std::make_unique<HeldWork>(nullptr, 60000);
    held->add([&] { ran.push_back(1); });
    held.reset();
    EXPECT_TRUE(ran.empty());
}

} // namespace
