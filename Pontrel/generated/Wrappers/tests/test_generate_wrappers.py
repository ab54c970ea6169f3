#!/usr/bin/env python3
"""The wrapper generator over the checked-in manifest: the classes it makes,
the table it binds against what the C interface exports, the class tree,
and one member of each conversion kind as written."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..")
GENERATOR = os.path.join(HERE, "..", "generate_wrappers.py")
FFI_GENERATOR = os.path.join(ROOT, "Pontrel", "generated", "KeldarFFI", "generate.py")
MANIFEST = os.path.join(ROOT, "Pontrel", "generated", "KeldarFFI", "manifest")
SCHEMA = os.path.join(ROOT, "Keldar", "Generated", "ServerModel", "schema")

# The NodeAction subclasses the factory's makeNodeAction can give.
ACTION_CLASSES = {
    "AddFavouriteAction", "AddToLibraryAction", "AddToWorkspaceAction", "AddWorkspaceFolderAction",
    "BrowseNodeManageAction", "BrowseNodeSyncAction", "CitrixAction", "CopyNodeChannelNodeAction",
    "CreateFolderChannelNodeAction", "CreateLinkAction", "DeleteChannelNodeAction", "DeleteWorkspaceAction",
    "DeleteWorkspaceFolderAction", "EditInGDAppAction", "EmailAction", "MoveAction", "MoveIntoWorkspaceFolderAction",
    "MoveNodeChannelNodeAction", "MoveUpInWorkspaceAction", "MultipleNodeAction", "Office2Action",
    "OpenExternallyAction", "OpenInAction", "OpenMSOfficeAction", "PinAction", "PrintAction", "QuickLookAction",
    "RemoveFavouriteAction", "RemoveFromLibraryAction", "RemoveFromWorkspaceAction", "RenameNodeChannelNodeAction",
    "RenameNotebookAction", "RenameSavedSearchAction", "RenameWorkspaceAction", "RenameWorkspaceFolderAction",
    "SaveSearchAction", "ServerNodeAction", "SyncLibraryAction", "UnpinAction", "UnsaveSearchAction", "UploadAction",
}

UNBOUND = {"HasEventHandlers_delete", "HasHashCode_delete", "HasHashCode_getHashCode", "Renameable_delete",
           "Renameable_nameIsValid", "Renameable_setNewName"}

# (class, file, declaration, definition fragment): one member per conversion.
MEMBERS = [
    ("text result", "Config", "std::string getName() const;", "return fromCStrAndFree(slots().Application_getName(ptr));"),
    ("plain values in the header", "Config", None,
     "    bool handleOpenUrl(const std::string& a0, const std::string& a1) const "
     "{ return slots().Application_handleOpenUrl(ptr, a0.c_str(), a1.c_str()); }"),
    ("enumeration result", "Config", None,
     "return toDialogResult(slots().Application_showDialog(ptr, a0, a1.c_str(), a2.c_str(), "
     "static_cast<std::int32_t>(a3), static_cast<std::int32_t>(a4)));"),
    ("application result", "Config", "static std::shared_ptr<Application> getSharedPtr();",
     "return WrapperFactory::instance().makeApplication(slots().Application_getSharedPtr());"),
    ("object argument", "Config", "void raiseEvent(const std::shared_ptr<Event>&, DispatchType) const;",
     "slots().Application_raiseEvent(ptr, handleOf(a0), static_cast<std::int32_t>(a1));"),
    ("always present", "Events_nodes", "static std::shared_ptr<NodeUpdatedChildren> make(const std::shared_ptr<NodeID>&, bool);",
     "return presentOrInert<NodeUpdatedChildren>(WrapperFactory::instance().makeNodeUpdatedChildren("
     "slots().NodeUpdatedChildren_make(handleOf(a0), a1)));"),
    ("event id", "Events_nodes", None,
     "static std::int64_t getEventId() { return slots().NodeUpdatedChildren_getEventId(); }"),
    ("possibly empty make", "ServerModel_FormAssignment", "static std::shared_ptr<WorkflowAssignmentRequest> make();",
     "return WrapperFactory::instance().makeWorkflowAssignmentRequest(slots().WorkflowAssignmentRequest_make());"),
    ("object result", "ServerModel_FormAssignment", "std::shared_ptr<UserOrGroup> getAssignee() const;",
     "return WrapperFactory::instance().makeUserOrGroup(slots().WorkflowAssignmentRequestBase_getAssignee(ptr));"),
    ("throwing with paths", "Fixtures", "static void extract_zip(const Halvik::FilePath&, const Halvik::FilePath&);",
     "slots().ZipStatics_extract_zip(a0.path().c_str(), a1.path().c_str());\n    throwIfLastException();"),
    ("throwing with result", "Forms", None, "auto result = slots().FormsSource_loadResource(ptr, handleOf(a0), a1.c_str());\n"
     "    throwIfLastException();\n    return fromCStrAndFree(result);"),
    ("path result", "Forms", "FilePathPC getPathForInstanceData(const std::shared_ptr<NodeID>&, const std::shared_ptr<NodeID>&) const;",
     "return FilePathPC(slots().FormsSource_getPathForInstanceData(ptr, handleOf(a0), handleOf(a1)));"),
    ("collection", "Sequences", "std::vector<std::string> toArray() const;",
     "const std::int32_t count = size();"),
    ("collection element", "Sequences", None, "return fromCStrAndFree(slots().Vector_string_at(ptr, index));"),
    ("queued task", "Config", "void performWhenLoggedIn(std::function<void()>) const;",
     "[f = std::move(a0)](Handle h) { slots().ApplicationQueues_delete(h); if (f) { f(); } }"),
    ("request", "ServerModel_DeviceLogin", None,
     "const std::int64_t onSuccess = CallbackManager::instance().registerPtrCallback([f = std::move(a0)](Handle h) "
     "{ auto w = WrapperFactory::instance().makeVersionResponse(h); if (f) { f(std::move(w)); } });\n"
     "    const std::int64_t onFailure = CallbackManager::instance().registerPtrCallback([f = std::move(a1)](Handle h) "
     "{ auto w = WrapperFactory::instance().makeRequest(h); if (f) { f(std::move(w)); } });\n"
     "    return WrapperFactory::instance().makeRequest(slots().DeviceLoginControllerBase_getServerVersion(ptr, "
     "onSuccess, onFailure, static_cast<std::int32_t>(a2), a3));"),
]


def generate(out, *extra):
    return subprocess.run([sys.executable, GENERATOR, "--manifest-dir", MANIFEST, "--schema-dir", SCHEMA,
                           "--out-dir", out, *extra], capture_output=True, text=True)


class Generated(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        r = generate(cls.tmp.name)
        assert r.returncode == 0, r.stderr
        cls.dir = os.path.join(cls.tmp.name, "Pontrel", "generated", "Wrappers")
        r = subprocess.run([sys.executable, FFI_GENERATOR, "--manifest-dir", MANIFEST, "--schema-dir", SCHEMA,
                            "--out-dir", cls.tmp.name], capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
        with open(os.path.join(cls.tmp.name, "Pontrel", "generated", "KeldarFFI", "KeldarFFI.exports")) as f:
            cls.exports = set(f.read().split())
        cls.bases = {}
        for name in os.listdir(cls.dir):
            if name.endswith(".h"):
                for m in re.finditer(r"^class (\w+) : public (\w+) \{", cls.read(name), re.M):
                    cls.bases[m.group(1)] = m.group(2)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def read(cls, name):
        with open(os.path.join(cls.dir, name), encoding="utf-8") as f:
            return f.read()

    def ancestors(self, name):
        chain = []
        while name in self.bases:
            name = self.bases[name]
            chain.append(name)
        return chain

    def test_one_class_per_bound_family_each_with_a_make_and_a_name(self):
        factory = self.read("BaseWrapperFactory.h")
        makes = re.findall(r"virtual std::shared_ptr<(\w+)> make\1\(Handle h\);", factory)
        names = re.findall(r'\{"(\w+)", typeid\((\w+)\), \[\]\(BaseWrapperFactory& w, Handle h\) '
                           r'-> std::shared_ptr<BasePtrWrapper> \{ return w\.make\2\(h\); \}\},',
                           self.read("BaseWrapperFactory.cpp"))
        self.assertEqual(len(self.bases), 456)
        self.assertEqual(sorted(makes), sorted(self.bases))
        self.assertEqual(sorted(n for n, _ in names), sorted(self.bases))
        defined = set()
        for name in os.listdir(self.dir):
            if name.endswith(".cpp"):
                defined |= set(re.findall(r"^std::shared_ptr<(\w+)> BaseWrapperFactory::make\1\(Handle h\)\n\{\n"
                                          r"    return h == NULLPTR \? nullptr : std::make_shared<\1>\(h\);",
                                          self.read(name), re.M))
        self.assertEqual(defined, set(self.bases))
        self.assertTrue(all(n == t for n, t in names))
        self.assertFalse({"HasEventHandlers", "HasHashCode", "Renameable"} & set(self.bases))
        self.assertFalse([n for n in self.bases if n.endswith("Wrapper") and n != "JsonWrapper"])

    def test_every_export_but_the_unbound_is_a_slot_and_the_callback_entry_too(self):
        slots = re.findall(r"^    \S.*\(\*(\w+)\)\(", self.read("Slots.h"), re.M)
        entries = re.findall(r'\{"(\w+)", reinterpret_cast<void\*\*>\(&slotTable\.(\w+)\)\}', self.read("Slots.cpp"))
        self.assertEqual(len(slots), len(set(slots)))
        self.assertEqual(set(slots), (self.exports - UNBOUND) | {"CallbackHelper_setFunctionPointer1",
                                                                 "CallbackHelper_setReleaseFunctionPointer"})
        self.assertEqual(len(self.exports), 4076)
        self.assertEqual(len(slots), 4072)
        self.assertEqual([n for n, _ in entries], slots)
        self.assertTrue(all(n == s for n, s in entries))
        self.assertIn("return 4072;", self.read("Slots.cpp"))

    def test_classes_repeat_the_core_tree(self):
        for name, chain in [
            ("NodeUpdatedChildren", ["NodeEvent", "Event", "BasePtrWrapper"]),
            ("WorkflowAssignmentRequest", ["WorkflowAssignmentRequestBase", "JsonBackedModelObject", "JsonWrapper",
                                           "BasePtrWrapper"]),
            ("NodeAction", ["ActionBase", "BasePtrWrapper"]),
            ("WentOffline", ["Event", "BasePtrWrapper"]),
            ("Application", ["BasePtrWrapper"]),
            ("Vector_string", ["BasePtrWrapper"]),
            ("WebSocketManager", ["BasePtrWrapper"]),
        ]:
            with self.subTest(name):
                self.assertEqual(self.ancestors(name), chain)
        self.assertEqual({n for n in self.bases if "NodeAction" in self.ancestors(n)}, ACTION_CLASSES)

    def test_members_convert_by_kind(self):
        for what, group, declaration, definition in MEMBERS:
            with self.subTest(what):
                if declaration:
                    self.assertIn(declaration, self.read(group + ".h"))
                self.assertIn(definition, self.read(group + ".h") + self.read(group + ".cpp"))

    def test_enumerations_have_the_core_values_and_read_unknown_values_as_the_first(self):
        enums = self.read("Enums.h")
        self.assertIn("enum class DialogResult : std::int32_t {\n    Cancel = 0,\n    No = 1,\n    OK = 2,\n"
                      "    Yes = 3,\n};", enums)
        self.assertIn("enum class DispatchType : std::int32_t {\n    Now = 0,", enums)
        self.assertIn("    default:\n        return DialogResult::Cancel;", enums)
        self.assertIn("    delete_ = 3,", enums)
        checks = self.read("WrapperEnumChecks.cpp")
        self.assertIn("static_assert(static_cast<long long>(Pontrel::AssignmentType::EDITOR) == "
                      "static_cast<long long>(ServerModel::AssignmentType::AssignmentType_EDITOR));", checks)

    def test_a_user_includes_only_its_group(self):
        header = self.read("Events_nodes.h")
        includes = re.findall(r'#include "Pontrel/generated/Wrappers/(\w+)\.h"', header)
        self.assertEqual(includes, ["Forward", "Enums", "Slots", "WrapperSupport", "Special"])
        for name in os.listdir(self.dir):
            if name.endswith(".h"):
                self.assertNotRegex(self.read(name), r'#include "(Keldar|Ostrum|Tarsik|OSX)/', name)


class Mistakes(unittest.TestCase):
    def run_on(self, families):
        with tempfile.TemporaryDirectory() as manifest, tempfile.TemporaryDirectory() as out:
            with open(os.path.join(manifest, "things.json"), "w", encoding="utf-8") as f:
                json.dump({"families": families}, f)
            return subprocess.run([sys.executable, GENERATOR, "--manifest-dir", manifest, "--out-dir", out],
                                  capture_output=True, text=True)

    def test_a_mistake_stops_with_the_entry_and_the_reason(self):
        delete = {"export": "Thing_delete", "shape": "destructor"}
        thing = {"name": "Thing", "class": "Thing", "header": "Keldar/Thing.h", "kind": "other"}
        cases = [
            ("enumeration without bridge values",
             [dict(thing, functions=[{"export": "Thing_mode", "shape": "instance", "result": "enum:Thing::Mode"},
                                     delete])],
             "things.json, family 0, function 0 (Thing_mode): enumeration Thing::Mode has no bridge values"),
            ("member named as the wrapper base's",
             [dict(thing, functions=[{"export": "Thing_ptr", "shape": "instance", "result": "int"}, delete])],
             "things.json, family 0, function 0 (Thing_ptr): member ptr cannot be a member of the wrapper"),
        ]
        for label, families, expected in cases:
            with self.subTest(label):
                result = self.run_on(families)
                self.assertEqual(result.returncode, 1)
                self.assertIn(expected, result.stderr)

    def test_list_writes_nothing_and_names_every_file(self):
        with tempfile.TemporaryDirectory() as out:
            r = generate(out, "--list")
            self.assertEqual(r.returncode, 0, r.stderr)
            files = [os.path.basename(p) for p in r.stdout.split()]
            self.assertIn("Slots.h", files)
            self.assertIn("Events_nodes.cpp", files)
            self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    unittest.main()
