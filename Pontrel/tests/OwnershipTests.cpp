// Who frees a handle: a wrapper owns its handle from construction and frees
// it once, through the delete function of its own class; a moved handle is
// freed by its new owner only; a wrapper over the null handle frees nothing.

#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/generated/Wrappers/Fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TestEventDeleteTag {};
using TestEventDeletes = PontrelTest::CountedDelete<TestEventDeleteTag>;

std::shared_ptr<Pontrel::TestEvent> newTestEvent(int id)
{
    return std::make_shared<Pontrel::TestEvent>(Pontrel::slots().TestEvent_make(id));
}

} // namespace

TEST(BridgeOwnership, AReleasedWrapperFreesItsHandleOnceAndLendingItKeepsOwnership)
{
    TestEventDeletes deletes(Pontrel::slots().TestEvent_delete);
    auto wrapper = newTestEvent(7);
    const Pontrel::Handle lent = wrapper->getUnsafePtr();
    ASSERT_NE(lent, Pontrel::NULLPTR);
    EXPECT_EQ(Pontrel::slots().TestEvent_getId(lent), 7);
    EXPECT_EQ(wrapper->ptr, lent);
    EXPECT_EQ(deletes.calls(), 0);

    wrapper.reset();
    EXPECT_EQ(deletes.calls(), 1);

    // Freed early, the handle is not freed again by the destructor.
    auto early = newTestEvent(8);
    early->deletePtr();
    EXPECT_EQ(early->ptr, Pontrel::NULLPTR);
    early.reset();
    EXPECT_EQ(deletes.calls(), 2);
}

TEST(BridgeOwnership, AMovedFromWrapperFreesNothingAndTheNewOwnerFreesOnce)
{
    TestEventDeletes deletes(Pontrel::slots().TestEvent_delete);
    auto first = newTestEvent(3);
    const Pontrel::Handle moved = first->ptr;
    first->ptr = Pontrel::NULLPTR;
    first.reset();
    EXPECT_EQ(deletes.calls(), 0);

    auto owner = std::make_shared<Pontrel::TestEvent>(moved);
    EXPECT_EQ(owner->getId(), 3);
    owner.reset();
    EXPECT_EQ(deletes.calls(), 1);
}

TEST(BridgeOwnership, AWrapperOverTheNullHandleNeverCallsDelete)
{
    TestEventDeletes deletes(Pontrel::slots().TestEvent_delete);
    auto inert = std::make_shared<Pontrel::TestEvent>(Pontrel::NULLPTR);
    EXPECT_EQ(inert->getUnsafePtr(), Pontrel::NULLPTR);
    // Every call on it answers its default.
    EXPECT_EQ(inert->getId(), 0);
    inert->deletePtr();
    inert.reset();
    EXPECT_EQ(deletes.calls(), 0);
}

TEST(BridgeOwnership, AnEventWrapperWithThreeOwnersFreesOnceAfterTheLast)
{
    TestEventDeletes deletes(Pontrel::slots().TestEvent_delete);
    std::shared_ptr<Pontrel::TestEvent> first = newTestEvent(11);
    std::shared_ptr<Pontrel::Event> second = first;
    std::shared_ptr<Pontrel::BasePtrWrapper> third = first;

    first.reset();
    second.reset();
    EXPECT_EQ(deletes.calls(), 0);
    third.reset();
    EXPECT_EQ(deletes.calls(), 1);
}
