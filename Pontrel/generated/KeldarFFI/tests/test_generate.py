#!/usr/bin/env python3
"""The C interface generator: the checked-in manifest, what it writes, and
the manifest mistakes that must stop it with the file, the entry and the
reason."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "generate.py")
MANIFEST = os.path.join(HERE, "..", "manifest")
SCHEMA = os.path.join(HERE, "..", "..", "..", "..", "Keldar", "Generated", "ServerModel", "schema")
OUT = "Pontrel/generated/KeldarFFI"


def run(manifest_dir, out_dir, *extra):
    return subprocess.run([sys.executable, GENERATOR, "--manifest-dir", manifest_dir, "--out-dir", out_dir, *extra],
                          capture_output=True, text=True)


def family(name, functions, **extra):
    return {"name": name, "class": name, "header": f"Keldar/{name}.h", "kind": "other", "functions": functions,
            **extra}


DELETE = {"export": "Thing_delete", "shape": "destructor"}

# The interface's event families, each with its id and delete; the bases
# and the events only the core raises have no make.
EVENT_FAMILIES = [
    "AbortSync", "AcksFailed", "AcksSent", "AddNodeToLibraryFailure", "AddNodeToLibrarySuccess",
    "AdditionalSyncRequested", "AnnotationBookmarksChanged", "AppBackgrounding", "AttemptFingerprintAuth",
    "AttemptLogin", "BackStackChanged", "BackStackCheckpoint", "BasePdfAttachmentRequest", "BecameForeground",
    "BinaryDataDone", "BinaryDataFailed", "CameOnline", "CannotReadFingerprint", "ClearBackStackSession",
    "CompoundFileNeedsProcessing", "ConfigBecameForeground", "ConfigSet", "ConfirmSync", "CreateLinkActionFailure",
    "CreateLinkActionSuccess", "CreateNewLibrary", "DataStoreAvailable", "DeleteLibraryFailure",
    "DeleteLibrarySuccess", "DeviceLibrariesDeleteFinished", "DeviceLibrariesEvent", "DeviceLibrariesFetchFinished",
    "DeviceLibrariesSaveFinished", "EditLibraryEvent", "EditLibraryEventWithMessage", "EmplaceExportedNode",
    "EmplaceNewLocalFile", "EmplaceNewNotebookFile", "EnteringFullscreen", "ExtractPdfAttachmentFinished",
    "ExtractPdfAttachmentRequested", "FingerprintRead", "FinishedUploadingLogFiles", "FinishedUploadingRecoveryData",
    "FormEvent", "FormLocalNodeReplacedEvent", "GoBack", "IndexRebuildComplete", "IndexVerificationFailedEvent",
    "IndexVerificationPassed", "IndexVerificationPassedContinueWithSync", "Launch", "LeavingFullscreen",
    "LibrariesDone", "LibrariesFailed", "LibraryContentsUpdated", "LoginFailure", "LoginSuccess", "Logout",
    "NavigatePath", "NeedRestart", "NoSavedPath", "NodeBrowseRequestFailed", "NodeBrowseRequestFinished",
    "NodeBrowseRequestStarting", "NodeBrowseRequestSucceeded", "NodeCheckedout", "NodeDataDownloadStarted",
    "NodeDataDownloadStopped", "NodeDataFileBecamePresent", "NodeDataFileBecameStale", "NodeDataProcessed",
    "NodeDeleted", "NodeEvent", "NodeInvalidatedChildren", "NodePropertiesUpdated", "NodeRenamed", "NodeSelected",
    "NodeSelectionRequired", "NodeSizeChanged", "NodeUpdatedChildren", "NodeWasReplaced", "OfflineDataProcessed",
    "OnlineSyncDone", "OnlineSyncFailed", "OpenExternally", "OpenUrlIntoApp", "PdfAttachmentNodeEdited",
    "PinboardItemsChanged", "ProgressStageChanged", "ProgressTrackerChanged", "RebuildRequested",
    "RefreshPdfAttachmentsRequested", "RequestLogsUpload", "RequestTroubleshootingFormDataUpload", "RestoreBrowse",
    "RestoreConfig", "RestoreLogin", "SaveLibraryFailure", "SaveLibrarySuccess", "SaveNavigatePath",
    "SecurityPolicyChanged", "ServerActionEvent", "ServerActionFailed", "ServerActionStarted",
    "ServerActionSucceeded", "ServerVerified", "ShowDialogEvent", "ShowQuickLookWindow", "StartedFingerprintRead",
    "SyncCancelled", "SyncRequested", "SyncStatusChanged", "SyncWasRequested", "TOCCreated", "TestEvent",
    "UploadAborted", "UploadFailed", "UploadSucceeded", "UploadsDone", "UploadsFailed", "UserActionEvent",
    "UserActionFinished", "UserActionInteractionRequired", "UserActionStarted", "UserListUpdated", "ViewDestroyed",
    "WentOffline"
]
EVENTS_WITHOUT_MAKE = {"NodeEvent", "FormEvent", "UserActionEvent", "CameOnline", "DataStoreAvailable",
                       "SyncStatusChanged", "ConfirmSync", "UserListUpdated", "UploadFailed"}


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.manifest = os.path.join(self.tmp.name, "manifest")
        self.out = os.path.join(self.tmp.name, "out")
        os.mkdir(self.manifest)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, families):
        with open(os.path.join(self.manifest, name), "w") as f:
            json.dump({"families": families}, f)

    def generated(self, name):
        with open(os.path.join(self.out, OUT, name)) as f:
            return f.read()

    def test_checked_in_manifest_lists_what_it_writes(self):
        listed = run(MANIFEST, self.out, "--schema-dir", SCHEMA, "--list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertFalse(os.path.exists(self.out), "--list writes nothing")
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        for path in listed.stdout.split():
            self.assertTrue(os.path.isfile(path), path)
        exports = self.generated("KeldarFFI.exports").split()
        self.assertEqual(len(exports), len(set(exports)))
        for name in ("Application_getSharedPtr", "LastException_storeLastException", "ClientConfig_make2",
                     "EventBus_getEventTypeName2", "Vector_string_at"):
            self.assertIn(name, exports)
        # The read-only shared list has make, size, at and delete only.
        self.assertEqual(sorted(n for n in exports if n.startswith("LibraryListConstPtr_")),
                         ["LibraryListConstPtr_at", "LibraryListConstPtr_delete", "LibraryListConstPtr_make",
                          "LibraryListConstPtr_size"])
        families = {n.split("_")[0] if not n.startswith("Vector_") else "_".join(n.split("_")[:-1]) for n in exports}
        self.assertIn("LocalisedString", families)
        self.assertEqual(len([n for n in exports if n.startswith("LocalisedString_")]), 101)
        self.assertEqual(len([n for n in exports if n.startswith("Application_")]), 48)

    def test_the_server_models_families_come_from_its_schema(self):
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        exports = self.generated("KeldarFFI.exports").split()
        units = [n for n in os.listdir(os.path.join(self.out, OUT)) if n.startswith("KeldarFFI_ServerModel_")]
        families = set()
        for unit in units:
            families |= set(re.findall(r"^// (\w+)$", self.generated(unit), re.M))
        self.assertEqual(len(families), 112)

        def count(family):
            return len([n for n in exports if n.startswith(family + "_")])

        # A property without a C type (a date, an array of an enumeration)
        # gives only its has.
        self.assertEqual(count("LibraryFormsConfigurationBase"), 83)
        self.assertEqual(count("SecurityPolicyBase"), 118)
        self.assertEqual(count("LibraryDTOBase"), 103)
        self.assertEqual(count("NodeDTOBase"), 94)
        self.assertEqual(count("DeviceInformationBase"), 67)
        self.assertNotIn("ChannelConfigDTO", families)
        self.assertEqual(len([n for n in exports if "Base_makeRequestFor" in n]), 32)
        self.assertIn("DeviceLoginControllerBase_getServerVersion", exports)

    def test_a_hand_written_server_model_class_gets_its_own_members_in_its_one_family(self):
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        exports = self.generated("KeldarFFI.exports").split()
        self.assertEqual(len([n for n in exports if n.startswith("Server_")]), 61)
        for name in ("UserDatabase_searchUsers", "UserDatabase_make", "SecurityPolicy_getNodePolicy",
                     "DeviceUserController_getAllUsers", "SecurityPolicyController_updateSecurityPolicy"):
            self.assertIn(name, exports)
        units = {n: self.generated(n) for n in os.listdir(os.path.join(self.out, OUT)) if n.startswith("KeldarFFI_")}
        holding = [n for n, text in units.items() if re.search(r"^// UserDatabase$", text, re.M)]
        self.assertEqual(holding, ["KeldarFFI_ServerModel_UsersAndGroups.cpp"])
        unit = units[holding[0]]
        self.assertLess(unit.index("UserDatabase_searchUsers("), unit.index("UserDatabase_delete("))
        # A negative maximum is no wrap-round to an unlimited search.
        self.assertIn("->searchUsers(KeldarFFI::textIn(a0), KeldarFFI::textIn(a1), KeldarFFI::searchMaximum(a2))", unit)

    def test_every_twin_of_a_server_call_is_a_row_of_the_twins_table(self):
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        exports = set(self.generated("KeldarFFI.exports").split())
        table = self.generated("KeldarFFIServerCallTwins.cpp")
        rows = re.findall(r'^        \{"(\w+)", "(\w+)", "(\w+)",$', table, re.M)
        self.assertEqual(len(rows), 32)
        for controller, operation, twin in rows:
            self.assertIn(twin, exports)
            self.assertIn(f"{controller}Base_{operation}", exports)
            self.assertTrue(twin.startswith(f"{controller}Base_makeRequestFor"), twin)

    def test_every_schema_family_of_several_bases_gets_a_layout_check(self):
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        schema_families = set()
        for unit in os.listdir(os.path.join(self.out, OUT)):
            if unit.startswith("KeldarFFI_ServerModel_"):
                schema_families |= set(re.findall(r"^// (\w+)$", self.generated(unit), re.M))
        checked = set(re.findall(r"^TEST\(KeldarFFIPointerLayout, (\w+)\)$",
                                 self.generated("KeldarFFILayoutChecks.cpp"), re.M))
        # Several bases: a record's interfaces, or a hand-written class
        # declaring a base beside its generated one.
        expected = set()
        for name in os.listdir(SCHEMA):
            if name.endswith(".json"):
                with open(os.path.join(SCHEMA, name)) as f:
                    for rec in json.load(f).get("records", []):
                        if rec.get("interfaces"):
                            expected |= {rec["name"] + "Base", rec["name"]} & schema_families
        impl = os.path.join(SCHEMA, "..", "..", "..", "ServerModelImpl")
        declaration = re.compile(r"^class\s+(\w+)\s*:([^{;]*)\{", re.M)
        for name in os.listdir(impl):
            if name.endswith(".h"):
                with open(os.path.join(impl, name)) as f:
                    for cls, bases in declaration.findall(f.read()):
                        while re.search(r"<[^<>]*>", bases):
                            bases = re.sub(r"<[^<>]*>", "", bases)
                        if cls in schema_families and bases.count(",") >= 1:
                            expected.add(cls)
        self.assertGreaterEqual(expected, {"SecurityPolicyBase", "SecurityPolicy", "DeviceLoginController"})
        self.assertEqual(checked & schema_families, expected)

    def test_exactly_the_twelve_throwing_members_keep_the_record(self):
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        throwing = set()
        for unit in os.listdir(os.path.join(self.out, OUT)):
            if unit.startswith("KeldarFFI_"):
                throwing |= set(re.findall(r'"[^"]*?\b(\w+)\([^"]*\)", true\}', self.generated(unit)))
        self.assertEqual(throwing, {
            "FormsSource_deleteSyncedFormInstance", "FormsSource_getResourceFile", "FormsSource_loadInstanceData",
            "FormsSource_loadResource", "FormsSource_loadSchema", "FormsSource_makeNewDraftOrFindExisting",
            "FormsSource_makeSearchForm", "FormsSource_removeInstanceData", "FormsSource_saveInstanceData",
            "FormsSource_submitInstanceData", "TestFixtures_exceptionDeclared", "ZipStatics_extract_zip"})
        exports = self.generated("KeldarFFI.exports").split()
        self.assertEqual(len([n for n in exports if n.startswith("FormsSource_")]), 43)

    def test_the_unbound_families_are_listed_apart_and_exported_like_the_rest(self):
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        unbound = self.generated("KeldarFFI.unbound").split()
        self.assertEqual(unbound, ["HasEventHandlers_delete", "HasHashCode_delete", "HasHashCode_getHashCode",
                                   "Renameable_delete", "Renameable_nameIsValid", "Renameable_setNewName"])
        exports = set(self.generated("KeldarFFI.exports").split())
        self.assertLessEqual(set(unbound), exports)
        self.assertIn("KeldarFFI::Renameable_setNewName", self.generated("KeldarFFINullHandleTests.cpp"))

    def test_every_action_family_reads_its_boxes_as_actions_and_several_bases_are_checked(self):
        families = {}
        for name in os.listdir(MANIFEST):
            if name.endswith(".json"):
                with open(os.path.join(MANIFEST, name)) as f:
                    for fam in json.load(f)["families"]:
                        families[fam["name"]] = fam
        actions = [n for n, f in families.items() if n.endswith("Action") and f["kind"] == "other"
                   and not n.endswith("LinkAction") and n != "SearchAgainOnServerAction"]
        self.assertGreaterEqual(len(actions), 50)
        for name in actions:
            fam = families[name]
            with self.subTest(name):
                self.assertEqual(fam.get("root"), "ActionBase")
                if name != "ActionBase":
                    # The chain of bases ends at the root family.
                    seen = name
                    while families[seen].get("base"):
                        seen = families[seen]["base"]
                    self.assertEqual(seen, "ActionBase")
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        checked = set(re.findall(r"^TEST\(KeldarFFIPointerLayout, (\w+)\)$",
                                 self.generated("KeldarFFILayoutChecks.cpp"), re.M))
        self.assertLessEqual({"ActionBase", "NodeAction", "MultipleNodeAction", "CopyNodeChannelNodeAction",
                              "PasteUserAction", "DropUserAction", "UserAction", "RenameWorkspaceAction"}, checked)

    def test_every_event_family_has_its_id_and_is_checked_by_the_event_tests(self):
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        exports = set(self.generated("KeldarFFI.exports").split())
        self.assertEqual(len(EVENT_FAMILIES), 128)
        checks = self.generated("KeldarFFIEventChecks.cpp")
        for name in EVENT_FAMILIES:
            self.assertIn(f"{name}_getEventId", exports)
            self.assertIn(f"{name}_delete", exports)
            self.assertIn(f"&KeldarFFI::{name}_getEventId,", checks)
        without_make = {n for n in EVENT_FAMILIES if not any(e.startswith(f"{n}_make") for e in exports)}
        self.assertEqual(without_make, EVENTS_WITHOUT_MAKE)
        self.assertEqual(len(re.findall(r"_getEventId, typeid", checks)), 128)
        # A make without arguments is checked for the class it makes.
        self.assertIn('{"AbortSync", &KeldarFFI::AbortSync_make, "SyncEvents::AbortSync"},', checks)
        self.assertNotIn("&KeldarFFI::NodeUpdatedChildren_make,", checks)
        self.assertIn("ShowDialogEvent_hasResult", exports)

    def test_lucene_headers_reach_only_the_search_unit(self):
        # The search index's library is slow to compile: of the interface's
        # units only the search families' may include it, by any path.
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        root = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
        include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
        reaches = {}

        def reaches_lucene(path, seen):
            if path in reaches:
                return reaches[path]
            if path in seen or not os.path.isfile(path):
                return False
            seen.add(path)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            found = False
            for kind, name in include.findall(text):
                if kind == "<" and name.startswith("lucene++/"):
                    found = True
                elif kind == '"' and reaches_lucene(os.path.join(root, name), seen):
                    found = True
                if found:
                    break
            reaches[path] = found
            return found

        units = [u for u in os.listdir(os.path.join(self.out, OUT)) if u.startswith("KeldarFFI_")]
        self.assertIn("KeldarFFI_search.cpp", units)
        lucene = sorted(u for u in units if reaches_lucene(os.path.join(self.out, OUT, u), set()))
        self.assertTrue(set(lucene) <= {"KeldarFFI_search.cpp"}, lucene)
        # The check sees the library where it is included.
        self.assertTrue(reaches_lucene(os.path.join(root, "Keldar/Data/SearchQueryLanguage.h"), set()))

    def test_device_library_lists_cross_as_copies_taken_under_the_lists_lock(self):
        # Request callbacks clear, fill and swap the core's list on their own
        # threads: a handle on the list itself would be walked unguarded.
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        unit = self.generated("KeldarFFI_sync.cpp")
        for name in ("DeviceLibraries_getLibraryList", "DeviceLibraries_getLibraryList2"):
            body = unit[unit.index(f'extern "C" SomePtr* {name}(SomePtr* self)'):]
            body = body[:body.index("\n}\n")]
            self.assertIn("withLibraryList", body, name)
            self.assertIn("*copy = list;", body, name)
        self.assertNotIn("->getLibraryList()", unit)

    def test_the_generated_list_has_the_families_and_figures_of_the_counts_table(self):
        result = run(MANIFEST, self.out, "--schema-dir", SCHEMA)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(HERE, "..", "counts.json")) as f:
            counts = json.load(f)
        built = {d["what"]: d for d in counts["differences"]}
        for d in counts["differences"]:
            self.assertTrue(d["reason"], d["what"])

        def expected(what, table_figure):
            if what in built:
                self.assertEqual(built[what]["table"], table_figure, what)
                return built[what]["built"]
            return table_figure

        names = [n for n in self.generated("KeldarFFI.exports").split()
                 if not n.startswith("zip_") and n != "CallbackHelper_setFunctionPointer1"]
        listed = {kind: set(families) for kind, families in counts["families"].items()}
        self.assertEqual([len(listed[k]) for k in ("event", "sequence", "other")],
                         [128, 31, expected("other_families", 299)])
        every = set().union(*listed.values())
        self.assertEqual(len(every), expected("families", 458))
        # A name's family is the longest listed family it starts with.
        by_length = sorted(every, key=len, reverse=True)
        per_family = {}
        for name in names:
            owner = next((f for f in by_length if name.startswith(f + "_")), None)
            self.assertIsNotNone(owner, f"{name} belongs to no listed family")
            per_family.setdefault(owner, []).append(name)
        self.assertEqual(set(per_family), every)
        for fam, members in per_family.items():
            self.assertIn(f"{fam}_delete", members)
        for row, figure in counts["rows"].items():
            self.assertEqual(len(per_family[row]), expected(row, figure), row)
        with_make = sum(1 for fam, members in per_family.items()
                        if any(m.startswith(f"{fam}_make") for m in members))
        self.assertEqual(with_make, expected("families_with_make", counts["families_with_make"]))
        self.assertEqual(len(names), expected("functions", counts["functions"]))
        self.assertIn("ShowDialogEvent_hasResult", names)
        # The manifest's kinds are the table's.
        manifest_kinds = {}
        for file in os.listdir(MANIFEST):
            if file.endswith(".json"):
                with open(os.path.join(MANIFEST, file)) as f:
                    for fam in json.load(f)["families"]:
                        manifest_kinds[fam["name"]] = fam.get("kind", "other")
        for kind in ("event", "sequence"):
            self.assertEqual({n for n, k in manifest_kinds.items() if k == kind}, listed[kind], kind)

    def test_no_checked_in_source_defines_an_interface_function(self):
        # Only the callback entries' registrations are written by hand; every
        # other C function of the interface comes from the generator.
        root = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
        definition = re.compile(r'extern\s+"C"\s+[^;{()]*?\b([A-Z][A-Za-z0-9]*_[A-Za-z0-9_]+)\s*\([^;{]*\)\s*(noexcept\s*)?\{')
        found = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".")
                       and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for match in definition.finditer(f.read()):
                        if match.group(1) not in ("CallbackHelper_setFunctionPointer1",
                                                  "CallbackHelper_setReleaseFunctionPointer"):
                            found.append(f"{os.path.relpath(path, root)}: {match.group(1)}")
        self.assertEqual(found, [])

    def test_the_null_handle_tests_cover_every_self_member_and_every_delete(self):
        self.write("things.json", [
            family("Thing", [{"export": "Thing_count", "shape": "instance", "result": "int"},
                             {"export": "Thing_load", "shape": "static", "result": "box:Thing"},
                             DELETE]),
            {"name": "Vector_thing", "kind": "sequence", "element": "string", "container": "vector"}])
        self.assertEqual(run(self.manifest, self.out).returncode, 0)
        text = self.generated("KeldarFFINullHandleTests.cpp")
        called = set(re.findall(r"withNullSelf\(&KeldarFFI::(\w+)\)", text))
        deleted = set(re.findall(r"KeldarFFI::(\w+)\(nullptr\);", text))
        self.assertEqual(called, {"Thing_count", "Vector_thing_size", "Vector_thing_at", "Vector_thing_push_back",
                                  "Vector_thing_clear"})
        self.assertEqual(deleted, {"Thing_delete", "Vector_thing_delete"})

    def test_unchanged_files_are_not_rewritten(self):
        self.assertEqual(run(MANIFEST, self.out, "--schema-dir", SCHEMA).returncode, 0)
        path = os.path.join(self.out, OUT, "KeldarFFI.h")
        os.utime(path, (1, 1))
        self.assertEqual(run(MANIFEST, self.out, "--schema-dir", SCHEMA).returncode, 0)
        self.assertEqual(os.stat(path).st_mtime, 1)

    def test_logged_member_has_no_digit_and_location_has_the_prototype(self):
        self.write("things.json", [family("Thing", [
            {"export": "Thing_make3", "shape": "constructor", "args": ["string"], "result": "box:Thing"},
            {"export": "Thing_count2", "shape": "instance", "member": "count", "args": ["int"], "result": "int64"},
            {"export": "Thing_echoInt64", "shape": "instance", "args": ["int64"], "result": "int64"},
            DELETE])])
        result = run(self.manifest, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        unit = self.generated("KeldarFFI_things.cpp")
        self.assertIn('Site site{"make", "Pontrel/generated/KeldarFFI/KeldarFFI_things.cpp", __LINE__', unit)
        self.assertIn('"ThingPtr *Thing_make3(const char *)"', unit)
        self.assertIn('Site site{"count", ', unit)
        self.assertIn("->count(a0)", unit)
        # A digit that belongs to the member's name stays.
        self.assertIn('Site site{"echoInt64", ', unit)
        self.assertIn("->echoInt64(a0)", unit)
        self.assertIn('"long long Thing_count2(ThingPtr *, int)"', unit)
        self.assertIn('extern "C" long long Thing_count2(SomePtr* self, int a0) noexcept', unit)
        header = self.generated("KeldarFFI.h")
        self.assertIn("long long Thing_count2(ThingPtr *, int);", header)
        self.assertIn("ThingPtr *Thing_make3(const char *);", header)

    def test_manifest_mistakes_name_the_file_the_entry_and_the_reason(self):
        cases = [
            ("duplicate name",
             [family("Thing", [DELETE, DELETE])],
             "things.json, family 0: duplicate name Thing_delete"),
            ("duplicate family",
             [family("Thing", [DELETE]), family("Thing", [DELETE])],
             "things.json, family 1: duplicate family Thing"),
            ("no delete",
             [family("Thing", [{"export": "Thing_make", "shape": "constructor", "result": "box:Thing"}])],
             "things.json, family 0: family Thing has no Thing_delete"),
            ("throwing outside the twelve",
             [family("Thing", [{"export": "Thing_get", "shape": "instance", "result": "int", "throwing": True},
                               DELETE])],
             "things.json, family 0, function 0 (Thing_get): only the twelve members"),
            ("unknown type",
             [family("Thing", [{"export": "Thing_get", "shape": "instance", "result": "box:Nothing"}, DELETE])],
             "things.json, family 0, function 0 (Thing_get): unknown type 'box:Nothing'"),
            ("unknown shape",
             [family("Thing", [{"export": "Thing_get", "shape": "method"}, DELETE])],
             "things.json, family 0, function 0 (Thing_get): shape 'method'"),
            ("name of another family",
             [family("Thing", [{"export": "Other_get", "shape": "static"}, DELETE])],
             "things.json, family 0, function 0 (Other_get): the exported name does not start with Thing_"),
            ("several bases without a sample",
             [family("Thing", [DELETE], bases=["A", "B"])],
             'things.json, family 0: a family of several "bases" gives a "sample"'),
            ("unbound not a flag",
             [family("Thing", [DELETE], unbound="yes")],
             'things.json, family 0: "unbound" is true or false'),
            ("own members of no server-model family",
             [{"name": "Thing", "extends": "schema", "functions": []}],
             "things.json, family 0: no server-model family 'Thing' to add members to"),
            ("always present off a constructor",
             [family("Thing", [{"export": "Thing_get", "shape": "instance", "result": "box:Thing", "present": True},
                               DELETE])],
             'things.json, family 0, function 0 (Thing_get): "present" is true or false, on a constructor'),
            ("unknown element type",
             [{"name": "Vector_Thing", "kind": "sequence", "element": "box:Thing", "container": "vector"}],
             "things.json, family 0: unknown element type 'box:Thing'"),
        ]
        for label, families, expected in cases:
            with self.subTest(label):
                self.write("things.json", families)
                for extra in ([], ["--list"]):
                    result = run(self.manifest, self.out, *extra)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(expected, result.stderr)

    def test_a_server_call_builds_the_success_function_first_and_its_twin_only_builds(self):
        self.write("calls.json", [
            family("Request", [{"export": "Request_delete", "shape": "destructor"}]),
            family("VersionResponse", [{"export": "VersionResponse_delete", "shape": "destructor"}],
                   root="JsonWrapper"),
            {"name": "DeviceLoginControllerBase", "class": "ServerModel::DeviceLoginControllerBase",
             "header": "Keldar/Generated/ServerModel/DeviceLoginControllerBase.h", "kind": "other", "functions": [
                 {"export": "DeviceLoginControllerBase_getServerVersion", "shape": "server_call",
                  "success": "VersionResponse"},
                 {"export": "DeviceLoginControllerBase_makeRequestForGetServerVersion", "shape": "request_for"},
                 {"export": "DeviceLoginControllerBase_delete", "shape": "destructor"}]}])
        result = run(self.manifest, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        unit = self.generated("KeldarFFI_calls.cpp")
        self.assertIn('"RequestPtr *DeviceLoginControllerBase_getServerVersion('
                      'ServerModel::DeviceLoginControllerBasePtr *, CallbackId, CallbackId, int, bool)"', unit)
        success = unit.index("auto onSuccess = KeldarFFI::callbackOf<JsonWrapper, VersionResponse>(a0);")
        failure = unit.index("auto onFailure = KeldarFFI::callbackOf<Request, Request>(a1);")
        self.assertLess(success, failure)
        self.assertIn("->getServerVersion(std::move(onSuccess), std::move(onFailure), "
                      "static_cast<RequestPriority>(a2), a3)", unit)
        self.assertIn("->makeRequestForGetServerVersion()", unit)

    def test_the_declared_throwing_member_is_accepted(self):
        self.write("zip.json", [{"name": "ZipStatics", "class": "ZipStatics", "header": "Keldar/Util/ZipStatics.h",
                                 "kind": "other", "functions": [
                                     {"export": "ZipStatics_extract_zip", "shape": "static",
                                      "args": ["path", "path"], "throwing": True},
                                     {"export": "ZipStatics_delete", "shape": "destructor"}]}])
        result = run(self.manifest, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('"void ZipStatics_extract_zip(const char *, const char *)", true}',
                      self.generated("KeldarFFI_zip.cpp"))


if __name__ == "__main__":
    unittest.main()
