#!/usr/bin/env python3
"""The generator: the checked-in schema, the irregular record forms and the
schema mistakes it must refuse."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "generate.py")
SCHEMA = os.path.join(HERE, "..", "..", "schema")


def run(schema_dir, out_dir, *extra):
    return subprocess.run([sys.executable, GENERATOR, "--schema-dir", schema_dir, "--out-dir", out_dir, *extra],
                          capture_output=True, text=True)


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.schema = os.path.join(self.tmp.name, "schema")
        self.out = os.path.join(self.tmp.name, "out")
        os.mkdir(self.schema)

    def tearDown(self):
        self.tmp.cleanup()

    def write_schema(self, doc):
        with open(os.path.join(self.schema, "test.json"), "w") as f:
            json.dump(doc, f)

    def generated(self, name):
        with open(os.path.join(self.out, "Keldar/Generated/ServerModel", name)) as f:
            return f.read()

    def test_checked_in_schema_lists_what_it_writes(self):
        listed = run(SCHEMA, self.out, "--list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        result = run(SCHEMA, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        for path in listed.stdout.split():
            self.assertTrue(os.path.isfile(path), path)

    def test_unchanged_files_are_not_rewritten(self):
        self.assertEqual(run(SCHEMA, self.out).returncode, 0)
        path = os.path.join(self.out, "Keldar/Generated/ServerModel/Icon.h")
        os.utime(path, (1, 1))
        self.assertEqual(run(SCHEMA, self.out).returncode, 0)
        self.assertEqual(os.stat(path).st_mtime, 1)

    def test_irregular_record_forms(self):
        self.write_schema({
            "enumerations": [{"name": "Kind", "values": [{"value": 2, "wire": "b"}, {"value": 1, "wire": "a"}]}],
            "records": [
                {"name": "Policy", "derived": {"generate": False, "class": "::Policy", "header": "Keldar/Policy.h"},
                 "interfaces": [{"class": "NodePolicy", "header": "Keldar/NodePolicy.h", "virtual": True}],
                 "properties": [{"name": "AllowX", "key": "allowX", "type": "bool", "getter": "isAllowX"}]},
                {"name": "Config", "emptyConstructor": False,
                 "derivedMembers": ["int64_t getId() const override;"],
                 "properties": [
                     {"name": "Id", "key": "id", "type": "int64"},
                     {"name": "Policy", "key": "policy", "type": {"record": "Policy"}},
                     {"name": "SearchVisibilty", "key": "searchVisibilty", "type": {"enum": "Kind"}},
                     {"name": "Created", "key": "created", "type": "date"},
                     {"name": "Kinds", "key": "kinds", "type": {"arrayOf": {"enum": "Kind"}}, "readOnly": True},
                     {"name": "Others", "key": "others", "type": {"arrayOf": {"record": "Config"}}}]},
            ]})
        result = run(self.schema, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "Keldar/Generated/ServerModel/Policy.h")))
        policy = self.generated("PolicyBase.h")
        self.assertIn("class PolicyBase : public JsonBackedModelObject, public virtual NodePolicy", policy)
        self.assertIn("virtual bool isAllowX() const;", policy)
        base = self.generated("ConfigBase.h")
        self.assertIn("class Policy;", base)
        self.assertIn("virtual boost::shared_ptr<::Policy> getPolicy() const;", base)
        self.assertIn("virtual Kind getSearchVisibilty() const;", base)
        self.assertIn("virtual JsonWrapper::TimePoint getCreated() const;", base)
        self.assertNotIn("ConfigBase();", base)
        source = self.generated("ConfigBase.cpp")
        self.assertIn('#include "Keldar/Policy.h"', source)
        self.assertIn('"searchVisibilty"', source)
        self.assertIn('throw std::runtime_error("Method not implemented");', source)
        derived = self.generated("Config.h")
        self.assertIn("int64_t getId() const override;", derived)
        self.assertNotIn("make()", derived)
        kind = self.generated("Kind.h")
        self.assertIn("Kind_b = 2,", kind)
        self.assertIn("Kind_a = 1,", kind)

    def test_schema_mistakes_are_refused(self):
        cases = {
            "plain array without readOnly":
                {"records": [{"name": "R", "properties": [{"name": "L", "key": "l", "type": {"arrayOf": "string"}}]}]},
            "readOnly on a scalar":
                {"records": [{"name": "R", "properties": [{"name": "S", "key": "s", "type": "string", "readOnly": True}]}]},
            "unknown record type":
                {"records": [{"name": "R", "properties": [{"name": "Q", "key": "q", "type": {"record": "Nope"}}]}]},
            "value used twice":
                {"enumerations": [{"name": "E", "values": [{"value": 1, "wire": "a"}, {"value": 1, "wire": "b"}]}]},
            "value zero":
                {"enumerations": [{"name": "E", "values": [{"value": 0, "wire": "a"}]}]},
            "unknown key": {"records": [{"name": "R", "properties": [], "colour": "red"}]},
            "record without a record class held by type":
                {"records": [{"name": "Directory", "derived": {"generate": False}, "properties": []},
                             {"name": "R", "properties": [{"name": "D", "key": "d", "type": {"record": "Directory"}}]}]},
        }
        for name, doc in cases.items():
            with self.subTest(name):
                self.write_schema(doc)
                result = run(self.schema, self.out, "--list")
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("test.json", result.stderr)

    CONTROLLER_RECORDS = [
        {"name": "Body", "properties": [{"name": "Id", "key": "id", "type": "int64"}]},
        {"name": "Reply", "properties": [{"name": "Ok", "key": "ok", "type": "bool"}]},
        {"name": "Directory", "derived": {"generate": False}, "properties": []},
    ]

    def controller_schema(self, **controller):
        doc = {"name": "SampleController", "endpoints": []}
        doc.update(controller)
        self.write_schema({"records": self.CONTROLLER_RECORDS, "controllers": [doc]})

    def test_controller_forms(self):
        self.controller_schema(getServer=True, derived={"generate": False}, endpoints=[
            {"operation": "update", "path": "/device/x/update/{deviceId}",
             "arguments": [{"name": "body", "type": {"record": "Body"}}, {"name": "deviceId", "type": "string"}],
             "success": "request"},
            {"operation": "delete", "path": "/device/x/delete/{id}/{id}", "arguments": [{"name": "id", "type": "int64"}],
             "success": {"record": "Reply"}},
            {"operation": "browse", "path": "/device/x/browse", "success": "untyped"},
        ])
        result = run(self.schema, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "Keldar/Generated/ServerModel/SampleController.h")))
        header = self.generated("SampleControllerBase.h")
        # Slots follow the operation names in byte order.
        order = [header.index(f"virtual RequestPtr {name}(") for name in
                 ("makeRequestForBrowse", "browse", "makeRequestForDelete", "delete", "makeRequestForUpdate", "update")]
        self.assertEqual(order, sorted(order))
        self.assertIn("virtual RequestPtr makeRequestForUpdate(const boost::shared_ptr<::ServerModel::Body>& body, "
                      "const std::string& deviceId);", header)
        self.assertIn("virtual RequestPtr makeRequestForDelete(int64_t id);", header)
        self.assertIn("std::function<void(const RequestPtr&)> onSuccess", header)
        self.assertIn("std::function<void(const boost::shared_ptr<JsonWrapper>&)> onSuccess", header)
        self.assertIn("std::function<void(const boost::shared_ptr<::ServerModel::Reply>&)> onSuccess", header)
        self.assertIn("boost::shared_ptr<::Server> getServer() const;", header)
        self.assertIn("using SampleControllerBasePtr = boost::shared_ptr<SampleControllerBase>;", header)
        self.assertNotIn("virtual ~", header)
        source = self.generated("SampleControllerBase.cpp")
        self.assertIn('path = RequestPath::fill(path, "{deviceId}", deviceId);', source)
        self.assertIn('path = RequestPath::fill(path, "{id}", StringUtil::toString(id));', source)
        self.assertIn('request->setJsonPostData(body->toString(), "update");', source)
        self.assertIn("request->getSignals().success.connect(std::move(onSuccess));", source)
        self.assertIn("onSuccess(JsonWrapper::make(object));", source)
        self.assertIn("onSuccess(boost::make_shared<::ServerModel::Reply>(object));", source)
        self.assertEqual(source.count("request->getSignals().failure.connect(std::move(onFailure));"), 3)
        self.assertEqual(source.count("request->enqueue(priority);"), 3)

    def test_body_in_memory(self):
        self.controller_schema(endpoints=[
            {"operation": "login", "path": "/device/x/login", "bodyInMemory": True,
             "arguments": [{"name": "body", "type": {"record": "Body"}}], "success": {"record": "Reply"}},
            {"operation": "save", "path": "/device/x/save",
             "arguments": [{"name": "body", "type": {"record": "Body"}}], "success": "request"},
        ])
        result = run(self.schema, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        source = self.generated("SampleControllerBase.cpp")
        self.assertIn("request->setJsonPostDataInMemory(body->toString());", source)
        self.assertNotIn('"login")', source)
        self.assertIn('request->setJsonPostData(body->toString(), "save");', source)

    def test_generated_controller_class(self):
        self.controller_schema(endpoints=[{"operation": "get", "path": "/device/x", "success": {"record": "Reply"}}])
        result = run(self.schema, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = self.generated("SampleController.h")
        self.assertIn("class SampleController : public SampleControllerBase {", header)
        self.assertIn("virtual ~SampleController() = default;", header)
        self.assertIn("using SampleControllerPtr = boost::shared_ptr<SampleController>;", header)
        self.assertNotIn("getServer", header)

    def test_controller_mistakes_are_refused(self):
        body = {"name": "body", "type": {"record": "Body"}}
        cases = {
            "placeholder without argument": {"operation": "a", "path": "/x/{id}", "success": "request"},
            "argument not in the path": {"operation": "a", "path": "/x", "success": "request",
                                         "arguments": [{"name": "id", "type": "string"}]},
            "two bodies": {"operation": "a", "path": "/x", "success": "request",
                           "arguments": [body, dict(body, name="other")]},
            "body as placeholder": {"operation": "a", "path": "/x/{body}", "success": "request", "arguments": [body]},
            "unknown success form": {"operation": "a", "path": "/x", "success": "json"},
            "success without record class": {"operation": "a", "path": "/x", "success": {"record": "Directory"}},
            "unknown body record": {"operation": "a", "path": "/x", "success": "request",
                                    "arguments": [{"name": "b", "type": {"record": "Nope"}}]},
            "query in the path": {"operation": "a", "path": "/x?y=1", "success": "request"},
            "double argument type": {"operation": "a", "path": "/x/{d}", "success": "request",
                                     "arguments": [{"name": "d", "type": "double"}]},
            "reserved argument name": {"operation": "a", "path": "/x/{enqueue}", "success": "request",
                                       "arguments": [{"name": "enqueue", "type": "string"}]},
            "in-memory body without a body": {"operation": "a", "path": "/x", "success": "request",
                                              "bodyInMemory": True},
            "in-memory flag not a bool": {"operation": "a", "path": "/x", "success": "request",
                                          "bodyInMemory": "yes", "arguments": [body]},
        }
        for name, endpoint in cases.items():
            with self.subTest(name):
                self.controller_schema(endpoints=[endpoint])
                result = run(self.schema, self.out, "--list")
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("test.json", result.stderr)
        endpoint = {"operation": "a", "path": "/x", "success": "request"}
        for name, controller in {"name without Controller": {"name": "Sample", "endpoints": [endpoint]},
                                 "operation twice": {"endpoints": [endpoint, endpoint]},
                                 "no endpoints": {}}.items():
            with self.subTest(name):
                self.controller_schema(**controller)
                self.assertNotEqual(run(self.schema, self.out, "--list").returncode, 0)


if __name__ == "__main__":
    unittest.main()
