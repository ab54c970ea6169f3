/*
 * Checks the record of the last exception that each thread keeps. A catch block stores the current
 * exception, after which the same thread can ask for its message and type name until the record is
 * cleared. Storing again replaces the earlier record without a clear in between.
 */
#include "Ostrum/Debug/LastException.h"
#include "Ostrum/ExceptionBase.h"
#include "Ostrum/NotFoundException.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

using Zyr::LastException;

TEST(LastException, StandardExceptionGivesWhatAndDemangledType)
{
    try {
        BOOST_THROW_EXCEPTION(Zyr::ExceptionBase("no such key"));
    } catch (...) {
        LastException::storeLastException();
    }
    auto info = LastException::getLastException();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getMessage(), "no such key");
    // A substring is enough here; the next test demands the exact class name.
    EXPECT_NE(info->getType().find("Zyr::ExceptionBase"), std::string::npos) << info->getType();
    LastException::clearLastException();
    EXPECT_FALSE(LastException::hasLastException());
    EXPECT_FALSE(LastException::getLastException());
}

TEST(LastException, AnExceptionThrownWithItsLocationIsRecordedUnderItsOwnClass)
{
    // The location macro throws a wrapper deriving from the class; the
    // bridge tells failures apart by the class's name.
    try {
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    } catch (...) {
        LastException::storeLastException();
    }
    ASSERT_TRUE(LastException::hasLastException());
    // Full equality, so the name of the wrapper class that the macro throws would fail here.
    EXPECT_EQ(LastException::getLastException()->getType(), "Zyr::NotFoundException");
    try {
        throw std::runtime_error("plain");
    } catch (...) {
        LastException::storeLastException();
    }
    EXPECT_EQ(LastException::getLastException()->getType(), "std::runtime_error");
    LastException::clearLastException();
}

TEST(LastException, ThrownIntIsUnknownAndStaysOnItsThread)
{
    try {
        throw 42;
    } catch (...) {
        LastException::storeLastException();
    }
    ASSERT_TRUE(LastException::hasLastException());
    // A thrown int offers no message and is no standard exception, so fixed texts stand in for
    // both values.
    EXPECT_EQ(LastException::getLastException()->getMessage(), "Unknown Error");
    EXPECT_EQ(LastException::getLastException()->getType(), "Unknown Exception");

    // std::launch::async runs the lambda on another thread, which must find no record while this
    // thread still has its own.
    auto other = std::async(std::launch::async, [] { return LastException::hasLastException(); });
    EXPECT_FALSE(other.get());
    EXPECT_TRUE(LastException::hasLastException());
}
