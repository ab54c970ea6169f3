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
            "controllers": {"controllers": []},
        }
        for name, doc in cases.items():
            with self.subTest(name):
                self.write_schema(doc)
                result = run(self.schema, self.out, "--list")
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("test.json", result.stderr)


if __name__ == "__main__":
    unittest.main()
