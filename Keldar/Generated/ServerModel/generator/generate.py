#!/usr/bin/env python3
"""Generates the server model (records and enumerations of the device API)
from the JSON schema files in a folder.

    generate.py --schema-dir DIR --out-dir DIR [--list]

--list prints the paths of the files it would write, one per line, and
writes nothing (CMake asks for them at configure time). Without it every
file is written, but only when its content changed, so a schema edit
rebuilds only what it touches. Standard library only.

The schema format is described in ../schema/README.md.
"""

import argparse
import json
import os
import re
import sys

NAMESPACE = "ServerModel"
INCLUDE_DIR = "Keldar/Generated/ServerModel"

SCALAR_TYPES = {"string", "bool", "int64", "double", "date", "object"}
PLAIN_ELEMENT_TYPES = {"string", "int64"}

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
QUALIFIED = re.compile(r"^(::)?[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")


class SchemaError(Exception):
    pass


def fail(where, message):
    raise SchemaError(f"{where}: {message}")


def check_keys(where, obj, required, optional=()):
    if not isinstance(obj, dict):
        fail(where, "expected an object")
    for key in required:
        if key not in obj:
            fail(where, f'missing "{key}"')
    unknown = set(obj) - set(required) - set(optional)
    if unknown:
        fail(where, f"unknown keys {sorted(unknown)}")


def check_identifier(where, text):
    if not isinstance(text, str) or not IDENTIFIER.match(text):
        fail(where, f"{text!r} is not a C++ identifier")


# --------------------------------------------------------------------------
# Schema model


class Enumeration:
    def __init__(self, where, obj):
        check_keys(where, obj, ["name", "values"])
        check_identifier(where, obj["name"])
        self.name = obj["name"]
        self.source = where
        self.values = []  # (number, wire, enumerator)
        seen_numbers, seen_wires, seen_names = set(), set(), {f"{self.name}_None"}
        for i, entry in enumerate(obj["values"]):
            at = f"{where}: value {i}"
            check_keys(at, entry, ["value", "wire"])
            number, wire = entry["value"], entry["wire"]
            if not isinstance(number, int) or isinstance(number, bool) or number <= 0:
                fail(at, "value must be a positive integer (0 is the unknown value)")
            if not isinstance(wire, str) or not wire:
                fail(at, "wire must be a non-empty string")
            if number in seen_numbers:
                fail(at, f"value {number} used twice")
            if wire in seen_wires:
                fail(at, f"wire string {wire!r} used twice")
            enumerator = f"{self.name}_" + re.sub(r"[^A-Za-z0-9_]", "_", wire)
            if enumerator in seen_names:
                fail(at, f"enumerator {enumerator} clashes with another")
            seen_numbers.add(number)
            seen_wires.add(wire)
            seen_names.add(enumerator)
            self.values.append((number, wire, enumerator))


class PropertyType:
    """One of: scalar (string, bool, int64, double, date, object),
    enum E, record Q, array of record Q, array of plain (string, int64, enum E)."""

    def __init__(self, where, raw):
        self.kind = None
        self.name = None  # scalar name, enum name or record name
        self.array = False
        if isinstance(raw, str):
            if raw not in SCALAR_TYPES:
                fail(where, f"unknown type {raw!r}")
            self.kind, self.name = "scalar", raw
            return
        if not isinstance(raw, dict) or len(raw) != 1:
            fail(where, f"bad type {raw!r}")
        (tag, value), = raw.items()
        if tag == "enum":
            check_identifier(where, value)
            self.kind, self.name = "enum", value
        elif tag == "record":
            check_identifier(where, value)
            self.kind, self.name = "record", value
        elif tag == "arrayOf":
            inner = PropertyType(where, value)
            if inner.array:
                fail(where, "arrays of arrays are not supported")
            if inner.kind == "scalar" and inner.name not in PLAIN_ELEMENT_TYPES:
                fail(where, f"arrays of {inner.name} are not supported")
            self.kind, self.name, self.array = inner.kind, inner.name, True
        else:
            fail(where, f"unknown type tag {tag!r}")

    @property
    def plain_array(self):
        return self.array and self.kind in ("scalar", "enum")


class Property:
    def __init__(self, where, obj):
        check_keys(where, obj, ["name", "key", "type"], ["getter", "readOnly"])
        check_identifier(where, obj["name"])
        if not isinstance(obj["key"], str) or not obj["key"]:
            fail(where, "key must be a non-empty string")
        self.name = obj["name"]
        self.key = obj["key"]
        self.type = PropertyType(where, obj["type"])
        self.getter = obj.get("getter", "get" + self.name)
        check_identifier(where, self.getter)
        if self.type.plain_array:
            # A list of plain values can be read but never written: the
            # setter exists and always throws.
            if obj.get("readOnly") is not True:
                fail(where, 'arrays of plain values must be marked "readOnly": true')
        elif "readOnly" in obj:
            fail(where, '"readOnly" applies to arrays of plain values only')
        self.setter = "set" + self.name
        self.tester = "has" + self.name


class Record:
    def __init__(self, where, obj):
        check_keys(where, obj, ["name", "properties"],
                   ["emptyConstructor", "derived", "derivedMembers", "interfaces"])
        check_identifier(where, obj["name"])
        self.name = obj["name"]
        self.base = self.name + "Base"
        self.source = where
        self.empty_constructor = obj.get("emptyConstructor", True)
        if not isinstance(self.empty_constructor, bool):
            fail(where, "emptyConstructor must be true or false")

        derived = obj.get("derived", {"generate": True})
        check_keys(f"{where}: derived", derived, ["generate"], ["class", "header"])
        self.generate_derived = derived["generate"]
        if self.generate_derived is True:
            if "class" in derived or "header" in derived:
                fail(where, "a generated derived class takes no class or header")
            self.derived_class = f"{NAMESPACE}::{self.name}"
            self.derived_header = f"{INCLUDE_DIR}/{self.name}.h"
        elif self.generate_derived is False:
            check_keys(f"{where}: derived", derived, ["generate", "class", "header"])
            if not QUALIFIED.match(derived["class"]):
                fail(where, f"bad class name {derived['class']!r}")
            self.derived_class = derived["class"]
            self.derived_header = derived["header"]
        else:
            fail(where, "derived.generate must be true or false")

        self.derived_members = obj.get("derivedMembers", [])
        if self.derived_members and not self.generate_derived:
            fail(where, "derivedMembers need a generated derived class")
        if not all(isinstance(m, str) and m.strip().endswith(";") for m in self.derived_members):
            fail(where, "derivedMembers are C++ declarations ending in ';'")

        self.interfaces = []
        for i, iface in enumerate(obj.get("interfaces", [])):
            at = f"{where}: interface {i}"
            check_keys(at, iface, ["class", "header"], ["virtual"])
            if not QUALIFIED.match(iface["class"]):
                fail(at, f"bad class name {iface['class']!r}")
            self.interfaces.append((iface["class"], iface["header"], iface.get("virtual", False)))

        self.properties = []
        names, keys, methods = set(), set(), set()
        for i, p in enumerate(obj["properties"]):
            prop = Property(f"{where}: property {i}", p)
            if prop.name in names:
                fail(where, f"property {prop.name} twice")
            if prop.key in keys:
                fail(where, f'key "{prop.key}" twice')
            for m in (prop.getter, prop.setter, prop.tester):
                if m in methods:
                    fail(where, f"accessor {m} twice")
                methods.add(m)
            names.add(prop.name)
            keys.add(prop.key)
            self.properties.append(prop)


class Schema:
    def __init__(self, files):
        self.enums = {}
        self.records = {}
        for path in files:
            where = os.path.basename(path)
            try:
                with open(path, encoding="utf-8") as f:
                    doc = json.load(f)
            except (OSError, ValueError) as e:
                fail(where, f"cannot read: {e}")
            if "controllers" in doc:
                fail(where, "controllers are not generated yet: add their generation first")
            check_keys(where, doc, [], ["enumerations", "records"])
            for i, e in enumerate(doc.get("enumerations", [])):
                enum = Enumeration(f"{where}: enumeration {i}", e)
                self._add(enum.name, enum, where)
                self.enums[enum.name] = enum
            for i, r in enumerate(doc.get("records", [])):
                record = Record(f"{where}: record {i} ({r.get('name', '?')})", r)
                self._add(record.name, record, where)
                self._add(record.base, record, where)
                self.records[record.name] = record
        self._resolve()

    def _add(self, name, _thing, where):
        taken = set(self.enums) | set(self.records) | {r.base for r in self.records.values()}
        if name in taken:
            fail(where, f"{name} is defined twice")

    def _resolve(self):
        for record in self.records.values():
            for prop in record.properties:
                t = prop.type
                if t.kind == "enum" and t.name not in self.enums:
                    fail(record.source, f"{prop.name}: unknown enumeration {t.name}")
                if t.kind == "record" and t.name not in self.records:
                    fail(record.source, f"{prop.name}: unknown record {t.name}")


# --------------------------------------------------------------------------
# C++ rendering


def header_banner(source):
    schema_file = source.split(":")[0]
    return (f"// Generated from schema/{schema_file} by generate.py; do not edit.\n"
            "// The schema and the generator are in Keldar/Generated/ServerModel.\n")


def split_qualified(name):
    """'::SecurityPolicy' -> ([], 'SecurityPolicy'); 'A::B::C' -> (['A', 'B'], 'C')."""
    parts = name.lstrip(":").split("::")
    return parts[:-1], parts[-1]


def forward_declaration(qualified):
    namespaces, cls = split_qualified(qualified)
    text = f"class {cls};"
    for ns in reversed(namespaces):
        text = f"namespace {ns} {{ {text} }}"
    return text


class Renderer:
    def __init__(self, schema):
        self.schema = schema

    def record_class(self, name):
        return "::" + self.schema.records[name].derived_class.lstrip(":")

    def cpp_type(self, t):
        if t.kind == "scalar":
            element = {"string": "std::string", "bool": "bool", "int64": "int64_t",
                       "double": "double", "date": "JsonWrapper::TimePoint",
                       "object": "boost::shared_ptr<JsonWrapper>"}[t.name]
        elif t.kind == "enum":
            element = t.name
        else:
            element = f"boost::shared_ptr<{self.record_class(t.name)}>"
        return f"std::vector<{element}>" if t.array else element

    def param_type(self, t):
        if t.array:
            return f"const {self.cpp_type(t)}&"
        if t.kind == "record" or (t.kind == "scalar" and t.name in ("object", "date")):
            return f"const {self.cpp_type(t)}&"
        return self.cpp_type(t)  # strings by value, plain scalars and enumerations by value

    # -- enumerations --

    def enum_header(self, enum):
        lines = [header_banner(enum.source), "#pragma once", "",
                 "#include <string>", "", f"namespace {NAMESPACE} {{", "",
                 f"// Wire words of the device API. {enum.name}_None (0) stands for any text",
                 "// that is not one of them; the comparison is exact and case-sensitive.",
                 f"enum {enum.name} : int {{", f"    {enum.name}_None = 0,"]
        for number, _wire, enumerator in enum.values:
            lines.append(f"    {enumerator} = {number},")
        lines += ["};", "",
                  f"// The value whose wire string equals the text; {enum.name}_None otherwise.",
                  f"{enum.name} {enum.name}FromString(std::string text);",
                  "// The wire string of the value; empty for 0 and any value without one.",
                  f"std::string {enum.name}ToString({enum.name} value);", "",
                  f"}} // namespace {NAMESPACE}", ""]
        return "\n".join(lines)

    def enum_source(self, enum):
        lines = [header_banner(enum.source), f'#include "{INCLUDE_DIR}/{enum.name}.h"', "",
                 f"namespace {NAMESPACE} {{", "",
                 f"{enum.name} {enum.name}FromString(std::string text)", "{"]
        for _number, wire, enumerator in enum.values:
            lines.append(f"    if (text == {json.dumps(wire)}) return {enumerator};")
        lines += [f"    return {enum.name}_None;", "}", "",
                  f"std::string {enum.name}ToString({enum.name} value)", "{",
                  "    switch (value) {"]
        for _number, wire, enumerator in enum.values:
            lines.append(f"    case {enumerator}: return {json.dumps(wire)};")
        lines += ["    default: return std::string();", "    }", "}", "",
                  f"}} // namespace {NAMESPACE}", ""]
        return "\n".join(lines)

    # -- records --

    def base_header(self, rec):
        enums = sorted({p.type.name for p in rec.properties if p.type.kind == "enum"})
        records = sorted({p.type.name for p in rec.properties if p.type.kind == "record"})
        lines = [header_banner(rec.source), "#pragma once", "",
                 '#include "Keldar/JSON/JsonBackedModelObject.h"']
        lines += [f'#include "{INCLUDE_DIR}/{e}.h"' for e in enums]
        lines += [f'#include "{h}"' for _c, h, _v in rec.interfaces]
        lines += ["", "#include <boost/shared_ptr.hpp>", "",
                  "#include <cstdint>", "#include <string>", "#include <vector>", ""]
        for r in records:
            lines.append(forward_declaration(self.schema.records[r].derived_class))
        if records:
            lines.append("")
        bases = ["public JsonBackedModelObject"]
        bases += [f"public {'virtual ' if v else ''}{c}" for c, _h, v in rec.interfaces]
        lines += [f"namespace {NAMESPACE} {{", "",
                  f"// Accessors of the {rec.name} record over a shared JSON object. Each accessor",
                  "// reads or writes its key at the moment of the call as one locked call of",
                  "// JsonBackedModelObject; a sequence of accessors is not atomic. Object getters",
                  "// give a view of the nested object in place, array getters give copies.",
                  f"class {rec.base} : {', '.join(bases)} {{", "public:"]
        if rec.empty_constructor:
            lines.append(f"    {rec.base}();")
        lines += [f"    explicit {rec.base}(const boost::shared_ptr<JsonWrapper>& wrapper);", ""]
        for p in rec.properties:
            t = self.cpp_type(p.type)
            lines += [f"    virtual {t} {p.getter}() const;",
                      f"    virtual void {p.setter}({self.param_type(p.type)} value);",
                      f"    virtual bool {p.tester}() const;"]
        lines += ["};", "", f"using {rec.base}Ptr = boost::shared_ptr<{rec.base}>;", "",
                  f"}} // namespace {NAMESPACE}", ""]
        return "\n".join(lines)

    def base_source(self, rec):
        includes = {f"{INCLUDE_DIR}/{rec.base}.h"}
        for p in rec.properties:
            if p.type.kind == "record":
                includes.add(self.schema.records[p.type.name].derived_header)
            if p.type.plain_array:
                includes.add("Keldar/JSON/JsonMapping.h")
        lines = [header_banner(rec.source)]
        lines += [f'#include "{h}"' for h in sorted(includes)]
        lines += ["", "#include <boost/make_shared.hpp>", "", "#include <stdexcept>", "",
                  f"namespace {NAMESPACE} {{", ""]
        if rec.empty_constructor:
            lines += [f"{rec.base}::{rec.base}() = default;", ""]
        lines += [f"{rec.base}::{rec.base}(const boost::shared_ptr<JsonWrapper>& wrapper)",
                  "    : JsonBackedModelObject(wrapper)", "{", "}", ""]
        for p in rec.properties:
            lines += self.accessors(rec, p)
        lines += [f"}} // namespace {NAMESPACE}", ""]
        return "\n".join(lines)

    def accessors(self, rec, p):
        t, key, cls = p.type, json.dumps(p.key), rec.base
        ret, param = self.cpp_type(t), self.param_type(t)
        get = [f"{ret} {cls}::{p.getter}() const", "{"]
        put = [f"void {cls}::{p.setter}({param} value)", "{"]
        if t.plain_array:
            element = self.cpp_type(PropertyType("", t.name if t.kind == "scalar" else {"enum": t.name}))
            convert = {"string": "JsonMapping::elementAsString(element)",
                       "int64": "JsonMapping::elementAsInt64(element)"}.get(
                t.name, f"{t.name}FromString(JsonMapping::elementAsString(element))")
            get += [f"    std::vector<{element}> result;",
                    f"    if (!{p.tester}())", "        return result;",
                    "    JsonArray array;", f"    if (!read({key}, array))", "        return result;",
                    "    result.reserve(array.size());",
                    "    for (const JsonValue& element : array)",
                    f"        result.push_back({convert});",
                    "    return result;"]
            put += ["    (void)value;", '    throw std::runtime_error("Method not implemented");']
        elif t.array:  # array of records
            element = self.record_class(t.name)
            get += [f"    {ret} result;", f"    for (const auto& wrapper : getArrayOfObjects({key}))",
                    f"        result.push_back(boost::make_shared<{element}>(wrapper));",
                    "    return result;"]
            put += ["    std::vector<boost::shared_ptr<JsonWrapper>> wrappers(value.begin(), value.end());",
                    f"    setArrayOfObjects({key}, wrappers);"]
        elif t.kind == "record":
            element = self.record_class(t.name)
            get += [f"    boost::shared_ptr<JsonWrapper> wrapper = getSubObject({key});",
                    f"    return wrapper ? boost::make_shared<{element}>(wrapper) : {ret}();"]
            put += [f"    setSubObject({key}, value);"]
        elif t.kind == "enum":
            get += [f"    return {t.name}FromString(getString({key}));"]
            put += [f"    setString({key}, {t.name}ToString(value));"]
        else:
            getter, setter = {"string": ("getString", "setString"), "bool": ("getBool", "setBool"),
                              "int64": ("getInt64_t", "setInt64_t"),
                              "double": ("getDouble", "setDouble"),
                              "date": ("getJsonDate", "setJsonDate"),
                              "object": ("getSubObject", "setSubObject")}[t.name]
            get += [f"    return {getter}({key});"]
            value = "std::move(value)" if t.name == "string" else "value"
            put += [f"    {setter}({key}, {value});"]
        get += ["}", ""]
        put += ["}", ""]
        has = [f"bool {cls}::{p.tester}() const", "{", f"    return hasKey({key});", "}", ""]
        return get + put + has

    def derived_header(self, rec):
        lines = [header_banner(rec.source), "#pragma once", "",
                 f'#include "{INCLUDE_DIR}/{rec.base}.h"', "",
                 "#include <boost/make_shared.hpp>", "#include <boost/shared_ptr.hpp>", "",
                 f"namespace {NAMESPACE} {{", "",
                 f"// The {rec.name} record: {rec.base} with its constructors and factories.",
                 f"class {rec.name} : public {rec.base} {{", "public:"]
        if rec.empty_constructor:
            lines += [f"    {rec.name}() = default;"]
        lines += [f"    explicit {rec.name}(const boost::shared_ptr<JsonWrapper>& wrapper)",
                  f"        : {rec.base}(wrapper)", "    {", "    }", ""]
        if rec.empty_constructor:
            lines += [f"    static boost::shared_ptr<{rec.name}> make()",
                      "    {", f"        return boost::make_shared<{rec.name}>();", "    }"]
        lines += [f"    static boost::shared_ptr<{rec.name}> make(const boost::shared_ptr<JsonWrapper>& wrapper)",
                  "    {", f"        return boost::make_shared<{rec.name}>(wrapper);", "    }"]
        if rec.derived_members:
            lines.append("")
            lines += [f"    {m.strip()}" for m in rec.derived_members]
        lines += ["};", "", f"using {rec.name}Ptr = boost::shared_ptr<{rec.name}>;", "",
                  f"}} // namespace {NAMESPACE}", ""]
        return "\n".join(lines)

    def files(self):
        out = {}
        for enum in self.schema.enums.values():
            out[f"{enum.name}.h"] = self.enum_header(enum)
            out[f"{enum.name}.cpp"] = self.enum_source(enum)
        for rec in self.schema.records.values():
            out[f"{rec.base}.h"] = self.base_header(rec)
            out[f"{rec.base}.cpp"] = self.base_source(rec)
            if rec.generate_derived:
                out[f"{rec.name}.h"] = self.derived_header(rec)
        return out


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--schema-dir", required=True)
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--stamp", help="file to touch after a successful run")
    args = parser.parse_args(argv)

    files = sorted(os.path.join(args.schema_dir, f) for f in os.listdir(args.schema_dir)
                   if f.endswith(".json"))
    try:
        schema = Schema(files)
    except SchemaError as e:
        print(f"generate.py: schema error: {e}", file=sys.stderr)
        return 1
    outputs = Renderer(schema).files()
    target_dir = os.path.join(args.out_dir, INCLUDE_DIR)
    if args.list:
        for name in sorted(outputs):
            print(os.path.join(target_dir, name).replace(os.sep, "/"))
        return 0
    for name, text in outputs.items():
        write_if_changed(os.path.join(target_dir, name), text)
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write("\n".join(sorted(outputs)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
