#!/usr/bin/env python3
"""Generates the server model (records, enumerations and controllers of the
device API) from the JSON schema files in a folder.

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

# The shared module is read from the source tree, which stays unwritten.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "cmake"))
from generated_files import DefinitionError, check_keys, emit, fail  # noqa: E402

NAMESPACE = "ServerModel"
INCLUDE_DIR = "Keldar/Generated/ServerModel"

SCALAR_TYPES = {"string", "bool", "int64", "double", "date", "object"}
PLAIN_ELEMENT_TYPES = {"string", "int64"}

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
QUALIFIED = re.compile(r"^(::)?[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")


SchemaError = DefinitionError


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
            # Without a class the record has no record class yet: only the
            # base exists, and nothing may hold the record by type.
            if ("class" in derived) != ("header" in derived):
                fail(where, "a hand-written derived class needs both class and header")
            self.derived_class = derived.get("class")
            self.derived_header = derived.get("header")
            if self.derived_class is not None and not QUALIFIED.match(self.derived_class):
                fail(where, f"bad class name {self.derived_class!r}")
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


ARGUMENT_TYPES = {"string", "int64"}
SUCCESS_FORMS = {"untyped", "request"}
PLACEHOLDER = re.compile(r"\{([^{}]*)\}")


def upper_initial(name):
    return name[:1].upper() + name[1:]


class Argument:
    """A path argument (string or int64) or the body record."""

    def __init__(self, where, obj):
        check_keys(where, obj, ["name", "type"])
        check_identifier(where, obj["name"])
        self.name = obj["name"]
        raw = obj["type"]
        if isinstance(raw, str):
            if raw not in ARGUMENT_TYPES:
                fail(where, f"argument type {raw!r} is not string, int64 or a record")
            self.kind, self.type_name = raw, raw
        elif isinstance(raw, dict) and list(raw) == ["record"]:
            check_identifier(where, raw["record"])
            self.kind, self.type_name = "record", raw["record"]
        else:
            fail(where, f"bad argument type {raw!r}")

    @property
    def is_body(self):
        return self.kind == "record"


class Endpoint:
    def __init__(self, where, obj):
        check_keys(where, obj, ["operation", "path", "success"], ["arguments", "bodyInMemory"])
        check_identifier(where, obj["operation"])
        self.operation = obj["operation"]
        if not self.operation[:1].islower():
            fail(where, "operation names start with a lower-case letter")
        self.builder = "makeRequestFor" + upper_initial(self.operation)
        self.source = where
        self.path = obj["path"]
        if not isinstance(self.path, str) or not self.path.startswith("/"):
            fail(where, "path must be a text starting with '/'")
        if "?" in self.path or "#" in self.path:
            fail(where, "a path template holds no query or fragment")

        self.arguments = []
        for i, a in enumerate(obj.get("arguments", [])):
            self.arguments.append(Argument(f"{where}: argument {i}", a))
        names = [a.name for a in self.arguments]
        if len(set(names)) != len(names):
            fail(where, "argument names must differ")
        reserved = {"onSuccess", "onFailure", "priority", "enqueue", "request", "server", "path"}
        for name in names:
            if name in reserved:
                fail(where, f"argument name {name!r} is reserved")
        bodies = [a for a in self.arguments if a.is_body]
        if len(bodies) > 1:
            fail(where, "at most one record argument (the body)")
        self.body = bodies[0] if bodies else None
        # A body that carries a secret never goes to a file.
        self.body_in_memory = obj.get("bodyInMemory", False)
        if not isinstance(self.body_in_memory, bool):
            fail(where, "bodyInMemory must be true or false")
        if self.body_in_memory and not self.body:
            fail(where, "bodyInMemory needs a record argument (the body)")

        placeholders = PLACEHOLDER.findall(self.path)
        path_arguments = [a.name for a in self.arguments if not a.is_body]
        for name in placeholders:
            if name not in path_arguments:
                fail(where, f"placeholder {{{name}}} names no string or int64 argument")
        for name in path_arguments:
            if name not in placeholders:
                fail(where, f"argument {name} is not used in the path")
        if "{" in PLACEHOLDER.sub("", self.path) or "}" in PLACEHOLDER.sub("", self.path):
            fail(where, "unbalanced brace in the path")

        success = obj["success"]
        if isinstance(success, str):
            if success not in SUCCESS_FORMS:
                fail(where, f"success must be {{\"record\": Q}}, \"untyped\" or \"request\", not {success!r}")
            self.success, self.success_record = success, None
        elif isinstance(success, dict) and list(success) == ["record"]:
            check_identifier(where, success["record"])
            self.success, self.success_record = "record", success["record"]
        else:
            fail(where, f"bad success form {success!r}")


class Controller:
    def __init__(self, where, obj):
        check_keys(where, obj, ["name", "endpoints"], ["getServer", "derived"])
        check_identifier(where, obj["name"])
        self.name = obj["name"]
        if not self.name.endswith("Controller"):
            fail(where, "controller names end in Controller")
        self.base = self.name + "Base"
        self.source = where
        self.get_server = obj.get("getServer", False)
        if not isinstance(self.get_server, bool):
            fail(where, "getServer must be true or false")
        derived = obj.get("derived", {"generate": True})
        check_keys(f"{where}: derived", derived, ["generate"])
        if not isinstance(derived["generate"], bool):
            fail(where, "derived.generate must be true or false")
        self.generate_derived = derived["generate"]
        self.endpoints = []
        for i, e in enumerate(obj["endpoints"]):
            self.endpoints.append(Endpoint(f"{where}: endpoint {i}", e))
        operations = [e.operation for e in self.endpoints]
        if len(set(operations)) != len(operations):
            fail(where, "an operation is listed twice")
        if not self.endpoints:
            fail(where, "a controller has endpoints")
        # The virtual slots follow the operation names in byte order.
        self.endpoints.sort(key=lambda e: e.operation.encode())


class Schema:
    def __init__(self, files):
        self.enums = {}
        self.records = {}
        self.controllers = {}
        for path in files:
            where = os.path.basename(path)
            try:
                with open(path, encoding="utf-8") as f:
                    doc = json.load(f)
            except (OSError, ValueError) as e:
                fail(where, f"cannot read: {e}")
            check_keys(where, doc, [], ["enumerations", "records", "controllers"])
            for i, e in enumerate(doc.get("enumerations", [])):
                enum = Enumeration(f"{where}: enumeration {i}", e)
                self._add(enum.name, enum, where)
                self.enums[enum.name] = enum
            for i, r in enumerate(doc.get("records", [])):
                record = Record(f"{where}: record {i} ({r.get('name', '?')})", r)
                self._add(record.name, record, where)
                self._add(record.base, record, where)
                self.records[record.name] = record
            for i, c in enumerate(doc.get("controllers", [])):
                controller = Controller(f"{where}: controller {i} ({c.get('name', '?')})", c)
                self._add(controller.name, controller, where)
                self._add(controller.base, controller, where)
                self.controllers[controller.name] = controller
        self._resolve()

    def _add(self, name, _thing, where):
        taken = set(self.enums) | set(self.records) | {r.base for r in self.records.values()}
        taken |= set(self.controllers) | {c.base for c in self.controllers.values()}
        if name in taken:
            fail(where, f"{name} is defined twice")

    def _check_record(self, where, what, name):
        if name not in self.records:
            fail(where, f"{what}: unknown record {name}")
        if self.records[name].derived_class is None:
            fail(where, f"{what}: {name} has no record class (only {name}Base is generated)")

    def _resolve(self):
        for record in self.records.values():
            for prop in record.properties:
                t = prop.type
                if t.kind == "enum" and t.name not in self.enums:
                    fail(record.source, f"{prop.name}: unknown enumeration {t.name}")
                if t.kind == "record":
                    self._check_record(record.source, prop.name, t.name)
        for controller in self.controllers.values():
            for endpoint in controller.endpoints:
                if endpoint.body:
                    self._check_record(endpoint.source, endpoint.operation, endpoint.body.type_name)
                if endpoint.success_record:
                    self._check_record(endpoint.source, endpoint.operation, endpoint.success_record)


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

    # -- controllers --

    def argument_param(self, a):
        if a.kind == "string":
            return f"const std::string& {a.name}"
        if a.kind == "int64":
            return f"int64_t {a.name}"
        return f"const boost::shared_ptr<{self.record_class(a.type_name)}>& {a.name}"

    def success_type(self, e):
        if e.success == "record":
            return f"boost::shared_ptr<{self.record_class(e.success_record)}>"
        if e.success == "untyped":
            return "boost::shared_ptr<JsonWrapper>"
        return "RequestPtr"

    def endpoint_params(self, e):
        params = [self.argument_param(a) for a in e.arguments]
        return params + [f"std::function<void(const {self.success_type(e)}&)> onSuccess",
                         "std::function<void(const RequestPtr&)> onFailure",
                         "RequestPriority priority", "bool enqueue"]

    def controller_records(self, c):
        names = set()
        for e in c.endpoints:
            if e.body:
                names.add(e.body.type_name)
            if e.success_record:
                names.add(e.success_record)
        return sorted(names)

    def controller_header(self, c):
        includes = {"Keldar/Server/Request.h"}
        for r in self.controller_records(c):
            includes.add(self.schema.records[r].derived_header)
        if any(e.success == "untyped" for e in c.endpoints):
            includes.add("Keldar/JSON/JsonWrapper.h")
        lines = [header_banner(c.source), "#pragma once", ""]
        lines += [f'#include "{h}"' for h in sorted(includes)]
        lines += ["", "#include <boost/shared_ptr.hpp>", "#include <boost/weak_ptr.hpp>", "",
                  "#include <cstdint>", "#include <functional>", "#include <string>", "",
                  "class Server;", "", f"namespace {NAMESPACE} {{", "",
                  f"// The endpoints of the {c.name[:-len('Controller')]} service. Each request builder makes",
                  "// the request through the server's request factory (path arguments",
                  "// percent-encoded as one segment each, a body record as the JSON body, which",
                  "// makes it a POST); each endpoint operation builds through the virtual",
                  "// builder, wires the callbacks and enqueues when asked. Only a weak reference",
                  "// to the server is kept: once it is gone every operation returns an empty",
                  "// request and no callback ever runs. Any thread may call; the callbacks run",
                  "// on the thread that delivers the response.",
                  f"class {c.base} {{", "public:",
                  f"    explicit {c.base}(const boost::shared_ptr<::Server>& server);", ""]
        for e in c.endpoints:
            lines.append(f"    virtual RequestPtr {e.builder}({', '.join(self.argument_param(a) for a in e.arguments)});")
            params = self.endpoint_params(e)
            lines.append(f"    virtual RequestPtr {e.operation}({params[0]},")
            indent = " " * len(f"    virtual RequestPtr {e.operation}(")
            for i, param in enumerate(params[1:]):
                lines.append(f"{indent}{param}{');' if i == len(params) - 2 else ','}")
        if c.get_server:
            lines += ["", "    // The server while it exists; empty once it is gone.",
                      "    boost::shared_ptr<::Server> getServer() const;"]
        lines += ["", "private:", "    boost::weak_ptr<::Server> server_;", "};", "",
                  f"using {c.base}Ptr = boost::shared_ptr<{c.base}>;", ""]
        if c.generate_derived:
            lines += [f"// The controller the server session makes: {c.base} as it is.",
                      f"class {c.name} : public {c.base} {{", "public:",
                      f"    explicit {c.name}(const boost::shared_ptr<::Server>& server) : {c.base}(server) {{}}",
                      f"    virtual ~{c.name}() = default;", "};", "",
                      f"using {c.name}Ptr = boost::shared_ptr<{c.name}>;", ""]
        lines += [f"}} // namespace {NAMESPACE}", ""]
        return "\n".join(lines)

    def controller_source(self, c):
        header = f"{INCLUDE_DIR}/{c.name if c.generate_derived else c.base}.h"
        includes = {header, "Keldar/Server/RequestFactory.h", "Keldar/Server/Server.h"}
        if any(e.success in ("record", "untyped") for e in c.endpoints):
            includes.add("Keldar/JSON/JsonProcessor.h")
        if any(a.kind != "record" for e in c.endpoints for a in e.arguments):
            includes.add("Keldar/Server/RequestPath.h")
        if any(a.kind == "int64" for e in c.endpoints for a in e.arguments):
            includes.add("Ostrum/StringUtil.h")
        lines = [header_banner(c.source)]
        lines += [f'#include "{h}"' for h in sorted(includes)]
        lines += ["", "#include <boost/make_shared.hpp>", "", "#include <utility>", "",
                  f"namespace {NAMESPACE} {{", "",
                  f"{c.base}::{c.base}(const boost::shared_ptr<::Server>& server)",
                  "    : server_(server)", "{", "}", ""]
        for e in c.endpoints:
            lines += self.builder_source(c, e) + self.operation_source(c, e)
        if c.get_server:
            lines += [f"boost::shared_ptr<::Server> {c.base}::getServer() const", "{",
                      "    return server_.lock();", "}", ""]
        lines += [f"}} // namespace {NAMESPACE}", ""]
        return "\n".join(lines)

    def builder_source(self, c, e):
        lines = [f"RequestPtr {c.base}::{e.builder}({', '.join(self.argument_param(a) for a in e.arguments)})",
                 "{", "    const boost::shared_ptr<::Server> server = server_.lock();",
                 "    if (!server)", "        return RequestPtr();"]
        path_arguments = [a for a in e.arguments if not a.is_body]
        if path_arguments:
            lines.append(f"    std::string path = {json.dumps(e.path)};")
            for a in path_arguments:
                text = f"StringUtil::toString({a.name})" if a.kind == "int64" else a.name
                lines.append(f'    path = RequestPath::fill(path, "{{{a.name}}}", {text});')
            lines.append("    RequestPtr request = server->getRequestFactory()->makeRequest(path);")
        else:
            lines.append(f"    RequestPtr request = server->getRequestFactory()->makeRequest({json.dumps(e.path)});")
        if e.body and e.body_in_memory:
            lines += [f"    if (request && {e.body.name})",
                      f"        request->setJsonPostDataInMemory({e.body.name}->toString());"]
        elif e.body:
            lines += [f"    if (request && {e.body.name})",
                      f"        request->setJsonPostData({e.body.name}->toString(), {json.dumps(e.operation)});"]
        lines += ["    return request;", "}", ""]
        return lines

    def operation_source(self, c, e):
        params = self.endpoint_params(e)
        lines = [f"RequestPtr {c.base}::{e.operation}({params[0]},"]
        indent = " " * len(f"RequestPtr {c.base}::{e.operation}(")
        for i, param in enumerate(params[1:]):
            lines.append(f"{indent}{param}{')' if i == len(params) - 2 else ','}")
        args = ", ".join(a.name for a in e.arguments)
        lines += ["{", "    if (!server_.lock())", "        return RequestPtr();",
                  f"    RequestPtr request = {e.builder}({args});", "    if (!request)", "        return request;"]
        if e.success == "record":
            cls = self.record_class(e.success_record)
            lines += ["    JsonProcessor::make(request, [onSuccess = std::move(onSuccess)](const JsonWrapperPtr& object) {",
                      f"        onSuccess(boost::make_shared<{cls}>(object));", "    });"]
        elif e.success == "untyped":
            lines += ["    JsonProcessor::make(request, [onSuccess = std::move(onSuccess)](const JsonWrapperPtr& object) {",
                      "        onSuccess(JsonWrapper::make(object));", "    });"]
        else:
            lines.append("    request->getSignals().success.connect(std::move(onSuccess));")
        lines += ["    request->getSignals().failure.connect(std::move(onFailure));",
                  "    if (enqueue)", "        request->enqueue(priority);", "    return request;", "}", ""]
        return lines

    # -- per-property test table --

    def property_case(self, rec, p):
        t, base = p.type, rec.base
        name = json.dumps(f"{rec.name}.{p.name}")
        accessors = f"{json.dumps(p.key)}, &{base}::{p.getter}, &{base}::{p.setter}, &{base}::{p.tester}"
        if t.plain_array:
            if t.kind == "enum":
                enum = self.schema.enums[t.name]
                number, wire, _e = enum.values[0]
                sample = f'JsonValue::array({{{json.dumps(wire)}, "not one of its words"}})'
                expected = f"std::vector<{t.name}>{{static_cast<{t.name}>({number}), static_cast<{t.name}>(0)}}"
            elif t.name == "string":
                sample, expected = 'JsonValue::array({"first", "second"})', 'std::vector<std::string>{"first", "second"}'
            else:
                sample, expected = "JsonValue::array({3, 5})", "std::vector<int64_t>{3, 5}"
            return f"plainArrayCase({name}, {accessors}, {sample}, {expected})"
        if t.array:
            return f"recordArrayCase<{base}, {self.record_class(t.name)}>({name}, {accessors})"
        if t.kind == "record":
            return f"recordCase<{base}, {self.record_class(t.name)}>({name}, {accessors})"
        if t.kind == "enum":
            number, wire, _e = self.schema.enums[t.name].values[-1]
            return f"enumCase({name}, {accessors}, static_cast<{t.name}>({number}), {json.dumps(wire)})"
        if t.name == "object":
            return f"recordCase<{base}, JsonWrapper>({name}, {accessors})"
        if t.name == "date":
            return f"dateCase({name}, {accessors})"
        sample, mistyped = {"string": ('std::string("sample text")', "JsonValue(42)"),
                            "bool": ("true", 'JsonValue("true")'),
                            "int64": ("int64_t(1234567890123)", 'JsonValue("12")'),
                            "double": ("2.5", 'JsonValue("2.5")')}[t.name]
        return f"scalarCase({name}, {accessors}, {sample}, {mistyped})"

    # Records per part of the property table: one translation unit with every
    # case took minutes to compile; parts of this size compile in seconds.
    PROPERTY_CASE_PART_SIZE = 6

    def property_case_parts(self):
        records = sorted(self.schema.records.values(), key=lambda r: r.name)
        size = self.PROPERTY_CASE_PART_SIZE
        return [records[i:i + size] for i in range(0, len(records), size)]

    def property_cases_part_source(self, index, records):
        lines = ["// Generated by generate.py; do not edit. One case per property of the",
                 "// records below, run by PropertyCaseTests.cpp.", "",
                 '#include "Keldar/Generated/ServerModel/tests/PropertyCases.h"', ""]
        lines += [f'#include "{INCLUDE_DIR}/{r.base}.h"' for r in records]
        headers = sorted({self.schema.records[p.type.name].derived_header
                          for r in records for p in r.properties if p.type.kind == "record"})
        lines += [f'#include "{h}"' for h in headers]
        lines += ["", "namespace VelmorTest {", "", f"using namespace {NAMESPACE};", "",
                  f"void appendPropertyCasesPart{index}(std::vector<PropertyCase>& cases)", "{"]
        for r in records:
            for p in r.properties:
                lines.append(f"    cases.push_back({self.property_case(r, p)});")
        lines += ["}", "", "} // namespace VelmorTest", ""]
        return "\n".join(lines)

    def property_cases_source(self):
        parts = self.property_case_parts()
        lines = ["// Generated by generate.py; do not edit. The per-property cases of every",
                 "// record of the schema, gathered from the parts PropertyCases<N>.cpp.", "",
                 '#include "Keldar/Generated/ServerModel/tests/PropertyCases.h"', "",
                 "namespace VelmorTest {", ""]
        lines += [f"void appendPropertyCasesPart{i}(std::vector<PropertyCase>& cases);" for i in range(len(parts))]
        lines += ["", "const std::vector<PropertyCase>& serverModelPropertyCases()", "{",
                  "    static const std::vector<PropertyCase> cases = [] {",
                  "        std::vector<PropertyCase> all;"]
        lines += [f"        appendPropertyCasesPart{i}(all);" for i in range(len(parts))]
        lines += ["        return all;", "    }();", "    return cases;", "}", "",
                  "} // namespace VelmorTest", ""]
        return "\n".join(lines)

    # -- inventory of the generated enumerations and endpoints --

    def inventory_source(self):
        enums = sorted(self.schema.enums.values(), key=lambda e: e.name)
        controllers = sorted(self.schema.controllers.values(), key=lambda c: c.name)
        headers = {f"{INCLUDE_DIR}/{e.name}.h" for e in enums}
        headers |= {f"{INCLUDE_DIR}/{c.name if c.generate_derived else c.base}.h" for c in controllers}
        lines = ["// Generated by generate.py; do not edit. The enumerations and endpoints of",
                 "// the schema as the generated code has them, checked against the schema",
                 "// by ServerModelInventoryTests.cpp.", "",
                 '#include "Keldar/Generated/ServerModel/tests/ServerModelInventory.h"', ""]
        lines += [f'#include "{h}"' for h in sorted(headers)]
        lines += ["", "#include <boost/make_shared.hpp>", "", "namespace VelmorTest {", "",
                  f"using namespace {NAMESPACE};", "",
                  "const std::vector<EnumerationEntry>& serverModelEnumerations()", "{",
                  "    static const std::vector<EnumerationEntry> entries{"]
        for e in enums:
            lines += [f'        {{"{e.name}", [](const std::string& text) {{ return static_cast<int>({e.name}FromString(text)); }},',
                      f"         [](int value) {{ return {e.name}ToString(static_cast<{e.name}>(value)); }}}},"]
        lines += ["    };", "    return entries;", "}", "",
                  "const std::vector<EndpointEntry>& serverModelEndpoints()", "{",
                  "    static const std::vector<EndpointEntry> entries{"]
        for c in controllers:
            for e in c.endpoints:
                args = []
                for a in e.arguments:
                    if a.kind == "string":
                        args.append("InventorySampleText")
                    elif a.kind == "int64":
                        args.append("InventorySampleNumber")
                    else:
                        args.append(f"boost::make_shared<{self.record_class(a.type_name)}>(JsonWrapper::make())")
                callbacks = [f"[](const {self.success_type(e)}&) {{}}", "[](const RequestPtr&) {}",
                             "RequestPriority::Normal", "false"]
                make = f"boost::make_shared<{c.base}>(server)"
                lines += [f'        {{"{c.name}", "{e.operation}",',
                          f"         [](const boost::shared_ptr<::Server>& server) {{ return {make}->{e.builder}({', '.join(args)}); }},",
                          f"         [](const boost::shared_ptr<::Server>& server) {{",
                          f"             return {make}->{e.operation}({', '.join(args + callbacks)});",
                          "         }},"]
        lines += ["    };", "    return entries;", "}", "", "} // namespace VelmorTest", ""]
        return "\n".join(lines)

    def files(self):
        out = {"tests/PropertyCases.cpp": self.property_cases_source(),
               "tests/ServerModelInventory.cpp": self.inventory_source()}
        for i, records in enumerate(self.property_case_parts()):
            out[f"tests/PropertyCases{i}.cpp"] = self.property_cases_part_source(i, records)
        for c in self.schema.controllers.values():
            out[f"{c.name if c.generate_derived else c.base}.h"] = self.controller_header(c)
            out[f"{c.base}.cpp"] = self.controller_source(c)
        for enum in self.schema.enums.values():
            out[f"{enum.name}.h"] = self.enum_header(enum)
            out[f"{enum.name}.cpp"] = self.enum_source(enum)
        for rec in self.schema.records.values():
            out[f"{rec.base}.h"] = self.base_header(rec)
            out[f"{rec.base}.cpp"] = self.base_source(rec)
            if rec.generate_derived:
                out[f"{rec.name}.h"] = self.derived_header(rec)
        return out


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
    emit(outputs, target_dir, args.list, args.stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
