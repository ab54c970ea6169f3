// The headless login and browse workflows that the program registers.

#include "Keldar/Workflow/LoginStatus.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/LoginWorkflowOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PathWorkflowOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PlatformWorkflows.h"
#include "Ostrum/ExceptionBase.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>

using VelmorTest::CoreLogCapture;

TEST(PlatformWorkflows, TheRegisteredWorkflowsShowAndSearchNothing)
{
    PlatformWorkflows::registerMakers();
    const boost::shared_ptr<LoginWorkflow> login = LoginWorkflow::construct();
    // construct() returns the base type, so the casts show that the registered makers were used
    // and no others.
    ASSERT_TRUE(boost::dynamic_pointer_cast<LoginWorkflowOSX>(login));
    const auto path = boost::dynamic_pointer_cast<PathWorkflowOSX>(PathWorkflow::construct());
    ASSERT_TRUE(path);

    // Starts after both workflows are made, so just the three login calls are judged.
    CoreLogCapture log;
    login->showLogin();
    login->showLoginStatus(LoginStatus::LoginSuccess(nullptr));
    login->showLoginStatus(LoginStatus::LoginFailure(LoginStatus::LoginFailure::ERROR_, "refused"));
    EXPECT_TRUE(log.lines().empty());

    // The searches are the screens' own: the term stays, nothing is made.
    path->setSearchTerm("kept");
    path->performSearch(std::string("quarterly"));
    // The typed null pointer selects the overload that takes a node, so both forms of search are
    // covered.
    path->performSearch(std::string("quarterly"), boost::shared_ptr<Node>());
    EXPECT_EQ(path->getSearchTerm(), L"kept");
    EXPECT_FALSE(path->showsInMenu(*NodeID::makeChannelNodeID(5)));
    // Accepting needs the event, so a null one throws and is not silently ignored.
    EXPECT_THROW(path->confirmSync(boost::shared_ptr<ConfirmSync>(), true, true), Zyr::NullPointerException);

    // The makers are static, so they are cleared for the tests that follow.
    LoginWorkflow::setMaker({});
    PathWorkflow::setMaker({});
}
