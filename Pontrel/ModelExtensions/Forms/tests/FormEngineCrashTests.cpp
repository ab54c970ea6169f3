// The packaged engine's start-up copy by edition, and the forms engines'
// unpack and packaged copy cut short in a child process (a full disk, an end
// at a chosen write), which leave nothing the next request would take for a
// complete engine.

#include "Pontrel/ModelExtensions/Forms/FormEnginePackage.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginesManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "Pontrel/tests/BridgeTestSupport.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

// Checks that an engine folder is either complete or recognisably incomplete after a copy or an
// unpack was cut short. The fixture points the resource variable at a temporary folder where the
// tests place a packaged engine, and runChild passes the same folder to a helper program that does
// the work and may fail or end midway. The test process then examines what was left and, for the
// packaged copy, lets the engines manager repair it. The matching manifest is what marks an engine
// as complete.
class FormEngineCrashTest : public ::testing::Test {
protected:
    FormEngineCrashTest()
    {
        Pontrel::InteropInit::load();
        ::setenv("VELMOR_RESOURCE_DIR", resources.path().string().c_str(), 1);
        VelmorTest::writeFile(resources.path() / "Info.json", "{}");
        enginesFolder = fs::path(scratch.path().string()) / "Engines";
    }
    // The variable belongs to the whole process, so later tests would otherwise keep pointing at
    // this test's folder.
    ~FormEngineCrashTest() override { ::unsetenv("VELMOR_RESOURCE_DIR"); }

    VelmorTest::ChildProcessRun runChild(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{VelmorTest::programBeside("pontrel_form_engine_child")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        VelmorTest::ChildProcessOptions options;
        // The offscreen platform lets Qt start on a machine without a display.
        options.environment = {"VELMOR_RESOURCE_DIR=" + resources.path().string(), "QT_QPA_PLATFORM=offscreen"};
        return VelmorTest::runChildProcess(all, options);
    }

    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        // With an error code the iterator does not throw on a missing folder, so an Engines folder
        // that was not created lists as empty.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(enginesFolder, ec)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The data folder (and with it Engines) of this test only.
    VelmorTest::ScopedDataHome dataHome;
    VelmorTest::TempDir scratch;
    VelmorTest::TempDir resources;
    fs::path enginesFolder;
};

// Bytes that do not compress, so the archive stays within the ratio limit.
std::string incompressibleBytes(std::size_t size)
{
    // The fixed seed gives the same bytes in each run, so the archive's size does not vary.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = char(random());
    }
    return bytes;
}

std::string childLastLine(const VelmorTest::ChildProcessRun& run)
{
    return run.lines.empty() ? std::string() : run.lines.back();
}

} // namespace

TEST_F(FormEngineCrashTest, OnlyTheFormsEditionCopiesThePackagedEngineAtStartUp)
{
    const fs::path packaged = fs::path(resources.path().string()) / "FormEngine";
    fs::create_directories(packaged / "html");
    VelmorTest::writeFile((packaged / "html" / "form.html").string(), "<html>packaged</html>");
    const auto services = Pontrel::ApplicationServices::instance();
    const fs::path engines = Pontrel::DataPaths::getFormEnginesPath().path();
    // The services object's own start-up task has read the slot before it is swapped.
    ASSERT_TRUE(VelmorTest::drainNamedQueues());

    // Static, because the lambda must convert to a plain function pointer and so cannot capture;
    // atomic, because the manager's background work may read it on another thread.
    static std::atomic<bool> formsEdition{false};
    const PontrelTest::SlotSwap<decltype(Pontrel::slots().DeviceInfo_isVelmorForms)> edition(
        Pontrel::slots().DeviceInfo_isVelmorForms, [](void*) { return formsEdition.load(); });
    {
        const Pontrel::FormEnginesManager documents(*services);
        // Constructing the manager is what may queue the copy. Without draining, a copy still
        // waiting in a queue would be missed by the next check.
        ASSERT_TRUE(VelmorTest::drainNamedQueues());
        EXPECT_FALSE(fs::exists(engines)) << "the other edition copies on first need";
    }
    formsEdition = true;
    const Pontrel::FormEnginesManager forms(*services);
    const fs::path target = engines / forms.localName();
    // Waits for a matching manifest rather than for the folder, since the copy runs in the
    // background and its files could still be incomplete when the folder appears.
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return Pontrel::FormEnginePackage::matchesManifest(target); },
                                      std::chrono::seconds(30)));
    EXPECT_EQ(VelmorTest::readFile((target / "html" / "form.html").string()), "<html>packaged</html>");
}

TEST_F(FormEngineCrashTest, AnUnpackThatRunsOutOfSpaceLeavesNoPartialFolderAndALaterOneSucceeds)
{
    const fs::path archive = fs::path(scratch.path().string()) / "Big.zip";
    const std::string big = incompressibleBytes(512 * 1024);
    {
        int error = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_TRUE(zip);
        const std::string page = "<html>big</html>";
        // The final 0 of zip_source_buffer leaves the memory with the caller, and libzip reads it
        // no earlier than zip_close. Both page and big must therefore live until then.
        zip_file_add(zip, "html/form.html", zip_source_buffer(zip, page.data(), page.size(), 0), 0);
        zip_file_add(zip, "html/data.bin", zip_source_buffer(zip, big.data(), big.size(), 0), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }

    // The page fits below the limit of 65536 bytes, but data.bin has 524288, so this unpack cannot
    // finish.
    const auto cut = runChild({"unpack", archive.string(), enginesFolder.string(), "Big", std::to_string(64 * 1024)});
    EXPECT_EQ(cut.exitCode, 1) << childLastLine(cut);
    // Searching backwards from position 0 can match at the start alone, so this tests for the
    // prefix.
    EXPECT_EQ(childLastLine(cut).rfind("failed ", 0), 0u) << childLastLine(cut);
    // The whole Engines folder is listed, so a leftover under a temporary name would fail this
    // too.
    EXPECT_TRUE(listing().empty()) << "left: " << (listing().empty() ? "" : listing().front());

    // 64 << 20 is 67108864 bytes, far above the largest file, so the same archive now unpacks.
    const auto whole = runChild({"unpack", archive.string(), enginesFolder.string(), "Big", std::to_string(64 << 20)});
    EXPECT_EQ(whole.exitCode, 0) << childLastLine(whole);
    EXPECT_EQ(listing(), std::vector<std::string>{"Big"});
    EXPECT_TRUE(Pontrel::FormEnginePackage::matchesManifest(enginesFolder / "Big"));
    EXPECT_EQ(VelmorTest::readFile((enginesFolder / "Big" / "html" / "data.bin").string()), big);
}

TEST_F(FormEngineCrashTest, APackagedCopyEndedAtAnyWriteIsReplacedByTheNextRequest)
{
    const fs::path packaged = fs::path(resources.path().string()) / "FormEngine";
    fs::create_directories(packaged / "html" / "js");
    VelmorTest::writeFile((packaged / "html" / "form.html").string(), "<html>packaged</html>");
    VelmorTest::writeFile((packaged / "html" / "js" / "a.js").string(), "a()");
    VelmorTest::writeFile((packaged / "versionMetadata.json").string(), R"({"version":"5.4"})");

    const auto manager = Pontrel::ApplicationServices::instance()->managers->formEnginesManager;
    const fs::path engines = Pontrel::DataPaths::getFormEnginesPath().path();
    const std::string name = manager->localName();
    for (long countdown = 1; countdown <= 6; ++countdown) {
        const auto run = runChild({"copy", packaged.string(), engines.string(), name, std::to_string(countdown)});
        // Status 77 means the child ended at the chosen operation. Status 0 means the copy
        // finished before the countdown ran out, which ends the loop; at countdown 1 that would
        // mean the hook did not act, so it is not accepted.
        ASSERT_TRUE(run.exitCode == 77 || (run.exitCode == 0 && countdown > 1)) << countdown << ": " << childLastLine(run);
        if (run.exitCode == 0) {
            break;
        }
        // A page without a manifest is the one combination ruled out; a missing page, or a page
        // with its manifest, passes here.
        EXPECT_FALSE(fs::exists(engines / name / "html" / "form.html") && !fs::exists(engines / name / Pontrel::FormEnginePackage::manifestName))
            << "a copy ended at write " << countdown << " looks complete";

        // A new result for each round, so an error from an earlier one cannot carry over.
        Pontrel::FormEngineSearchResult result(engines.string(), nullptr);
        manager->useLocalFormEngine(result);
        EXPECT_FALSE(result.hasError()) << countdown << ": " << result.getError().value_or("");
        EXPECT_TRUE(Pontrel::FormEnginePackage::matchesManifest(engines / name)) << countdown;
        EXPECT_EQ(VelmorTest::readFile((engines / name / "html" / "js" / "a.js").string()), "a()") << countdown;
        // Removes the repaired engine so that the next child copies into the same starting state.
        fs::remove_all(engines / name);
    }

    // A copy an earlier program left without its manifest is replaced too.
    fs::create_directories(engines / name / "html");
    // This text differs from the packaged page, so the last check fails if the old file is kept.
    VelmorTest::writeFile((engines / name / "html" / "form.html").string(), "<html>cut");
    Pontrel::FormEngineSearchResult result(engines.string(), nullptr);
    manager->useLocalFormEngine(result);
    EXPECT_FALSE(result.hasError()) << result.getError().value_or("");
    EXPECT_EQ(VelmorTest::readFile((engines / name / "html" / "form.html").string()), "<html>packaged</html>");
}
