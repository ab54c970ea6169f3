/*
 * Drives a generated record and a generated controller through the C interface, where objects
 * travel as boxes that the tests delete themselves. The record test writes two properties, then
 * reads them back through the same box, a second box and a vector element. The controller test
 * installs a counting callback entry, calls a controller built on an empty server pointer, and
 * expects null requests and a count still at zero.
 */
#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Generated/ServerModel/DeviceLoginControllerBase.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ffi = KeldarFFI;
using KeldarFFITest::taken;

namespace {

std::atomic<int> serverModelCallbacks{0};

void countingEntry(CallbackId, SomePtr* box)
{
    ++serverModelCallbacks;
    ffi::Request_delete(box);
}

} // namespace

TEST(KeldarFFIServerModel, RecordPropertiesCrossAsGetSetAndHas)
{
    ffi::AuditLogDTOPtr* record = ffi::AuditLogDTO_make();
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(ffi::AuditLogDTOBase_hasActionMessage(record));
    ffi::AuditLogDTOBase_setActionMessage(record, "opened");
    // 1LL << 40 is 1099511627776, beyond 32 bits: a setter or getter that narrowed it to 32 bits
    // would give 0 back.
    ffi::AuditLogDTOBase_setChannelNode(record, 1LL << 40);
    EXPECT_TRUE(ffi::AuditLogDTOBase_hasActionMessage(record));
    EXPECT_EQ(taken(ffi::AuditLogDTOBase_getActionMessage(record)), "opened");
    EXPECT_EQ(ffi::AuditLogDTOBase_getChannelNode(record), 1LL << 40);

    // The record's box is a JsonWrapper box: another record reads the same object.
    ffi::AuditLogDTOPtr* sharing = ffi::AuditLogDTO_make2(record);
    EXPECT_EQ(taken(ffi::AuditLogDTOBase_getActionMessage(sharing)), "opened");
    ffi::AuditLogDTO_delete(sharing);

    ffi::Vector_AuditLogDTOPtr* records = ffi::Vector_AuditLogDTOPtr_make();
    ffi::Vector_AuditLogDTOPtr_push_back(records, record);
    ffi::AuditLogDTOPtr* read = ffi::Vector_AuditLogDTOPtr_at(records, 0);
    EXPECT_EQ(ffi::AuditLogDTOBase_getChannelNode(read), 1LL << 40);
    // The box that at hands out is deleted apart from the vector's box and the original record's.
    ffi::AuditLogDTO_delete(read);
    ffi::Vector_AuditLogDTOPtr_delete(records);
    ffi::AuditLogDTO_delete(record);
}

TEST(KeldarFFIServerModel, ACallOfAControllerWhoseServerIsGoneGivesNoRequestAndNoCallback)
{
    CallbackHelper_setFunctionPointer1(&countingEntry);
    SomePtr* controller = KeldarFFITest::boxOf(
        boost::make_shared<ServerModel::DeviceLoginControllerBase>(boost::shared_ptr<Server>()));
    EXPECT_EQ(ffi::DeviceLoginControllerBase_getServerVersion(controller, 1, 2, 0, true), nullptr);
    EXPECT_EQ(ffi::DeviceLoginControllerBase_makeRequestForGetServerVersion(controller), nullptr);
    EXPECT_EQ(ffi::DeviceLoginControllerBase_getServerVersion(nullptr, 1, 2, 0, true), nullptr);
    ffi::DeviceLoginControllerBase_delete(controller);
    EXPECT_EQ(serverModelCallbacks.load(), 0);
}
