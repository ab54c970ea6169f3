#!/usr/bin/env python3
"""Generates the program's C interface (the wrappers over the core, a C
header of their prototypes and the list of exported names) from the JSON
manifest files in a folder.

    generate.py --manifest-dir DIR --out-dir DIR [--list] [--stamp FILE]

--list prints the paths of the files it would write, one per line, and
writes nothing (CMake asks for them at configure time). Without it every
file is written, but only when its content changed. A manifest mistake
stops with the file, the entry and the reason. Standard library only.

The manifest format is described in manifest/README.md.
"""

import argparse
import json
import os
import re
import sys

# The shared module is read from the source tree, which stays unwritten.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "cmake"))
from generated_files import DefinitionError, check_keys, emit, fail  # noqa: E402

OUT_SUBDIR = "Pontrel/generated/KeldarFFI"
HEADER = "KeldarFFI.h"
LAYOUT_TESTS = "KeldarFFILayoutChecks.cpp"
EVENT_TESTS = "KeldarFFIEventChecks.cpp"
NULL_HANDLE_TESTS = "KeldarFFINullHandleTests.cpp"
SERVER_CALL_TWINS = "KeldarFFIServerCallTwins.cpp"
EXPORTS = "KeldarFFI.exports"
UNBOUND = "KeldarFFI.unbound"

# The members that keep the calling thread's last-exception record. No other
# wrapper may claim the flag: the bridge reads the record after exactly these.
THROWING = {
    "FormsSource_deleteSyncedFormInstance", "FormsSource_getResourceFile", "FormsSource_loadInstanceData",
    "FormsSource_loadResource", "FormsSource_loadSchema", "FormsSource_makeNewDraftOrFindExisting",
    "FormsSource_makeSearchForm", "FormsSource_removeInstanceData", "FormsSource_saveInstanceData",
    "FormsSource_submitInstanceData", "TestFixtures_exceptionDeclared", "ZipStatics_extract_zip",
}

SHAPES = {"constructor", "destructor", "instance", "static", "event_id", "server_call", "request_for",
          "callback", "expression"}
KINDS = {"event", "sequence", "other"}
CONTAINERS = {"vector", "deque", "shared_list", "shared_list_const"}

# Scalar kinds: C type, C++ conversion of an argument, C++ conversion of a result.
SCALARS = {
    "bool": "bool",
    "int": "int",
    "int64": "long long",
    "uint64": "unsigned long long",
    "double": "double",
    "float": "float",
    "long": "long",
    "priority": "int",
}

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
QUALIFIED = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
CPP_TYPE = re.compile(r"^[A-Za-z_:<>, 0-9*&]+$")


ManifestError = DefinitionError


# --------------------------------------------------------------------------
# Manifest model


class Family:
    def __init__(self, where, obj):
        check_keys(where, obj, ["name", "kind"],
                   ["class", "header", "base", "root", "functions", "element", "container", "type", "bases", "sample",
                    "sample_header", "unbound"])
        self.where = where
        self.name = obj["name"]
        if not isinstance(self.name, str) or not IDENTIFIER.match(self.name):
            fail(where, f"family name {self.name!r} is not an identifier")
        self.kind = obj["kind"]
        if self.kind not in KINDS:
            fail(where, f"kind {self.kind!r} is not one of {sorted(KINDS)}")
        headers = obj.get("header", [])
        self.headers = [headers] if isinstance(headers, str) else list(headers)
        self.base = obj.get("base")
        if self.kind == "sequence":
            check_keys(where, obj, ["name", "kind", "element", "container"], ["type", "header"])
            self.element = obj["element"]
            self.container = obj["container"]
            if self.container not in CONTAINERS:
                fail(where, f"container {self.container!r} is not one of {sorted(CONTAINERS)}")
            self.type = obj.get("type")
            self.cls = None
            self.root = None
            self.functions = []
            return
        check_keys(where, obj, ["name", "kind", "class", "header", "functions"],
                   ["base", "root", "bases", "sample", "sample_header", "unbound"])
        # A class of several bases names them and an expression making a
        # sample object, for the generated check that every view of the
        # object converts back to it.
        self.bases = list(obj.get("bases", []))
        self.sample = obj.get("sample")
        # A header only the check includes (a test double), kept out of
        # the interface's own units.
        self.sample_header = obj.get("sample_header")
        # Exported like every family, but not bound by the bridge: the
        # generated code is the same, the names are listed apart.
        self.unbound = obj.get("unbound", False)
        if not isinstance(self.unbound, bool):
            fail(where, '"unbound" is true or false')
        if len(self.bases) > 1 and not isinstance(self.sample, str):
            fail(where, 'a family of several "bases" gives a "sample"')
        for b in self.bases:
            if not isinstance(b, str) or not QUALIFIED.match(b.replace("<", "").replace(">", "")):
                fail(where, f"base {b!r} is not a qualified C++ name")
        self.cls = obj["class"]
        if not QUALIFIED.match(self.cls):
            fail(where, f"class {self.cls!r} is not a qualified C++ name")
        self.root = obj.get("root", self.cls)
        if not QUALIFIED.match(self.root):
            fail(where, f"root {self.root!r} is not a qualified C++ name")
        self.functions = [Function(f"{where}, function {i}", self, f) for i, f in enumerate(obj["functions"])]
        if not any(f.shape == "destructor" for f in self.functions):
            fail(where, f"family {self.name} has no {self.name}_delete")

    @property
    def qualified_ptr(self):
        """The box's C type as the prototypes in logged locations spell it."""
        if self.kind == "sequence":
            return self.name
        return self.cls + "Ptr"


class Function:
    def __init__(self, where, family, obj):
        check_keys(where, obj, ["export", "shape"],
                   ["member", "args", "result", "throwing", "expression", "success", "present"])
        self.family = family
        self.export = obj["export"]
        where = f"{where} ({self.export})"
        self.where = where
        if not isinstance(self.export, str) or not IDENTIFIER.match(self.export):
            fail(where, "the exported name is not an identifier")
        if not self.export.startswith(family.name + "_"):
            fail(where, f"the exported name does not start with {family.name}_")
        self.shape = obj["shape"]
        if self.shape not in SHAPES:
            fail(where, f"shape {self.shape!r} is not one of {sorted(SHAPES)}")
        suffix = self.export[len(family.name) + 1:]
        if self.shape == "destructor" and suffix != "delete":
            fail(where, "a destructor is named <Family>_delete")
        # The logged member name never carries the overload digit; digits are
        # not told from the name (echoInt64), so an overload names its member.
        self.member = obj.get("member", "make" if self.shape == "constructor" else suffix)
        self.args = list(obj.get("args", []))
        self.result = obj.get("result", "void")
        self.throwing = bool(obj.get("throwing", False))
        # The bridge's make of a "present" constructor gives an inert wrapper
        # over the empty handle rather than nothing.
        self.present = obj.get("present", False)
        if not isinstance(self.present, bool) or (self.present and self.shape != "constructor"):
            fail(where, '"present" is true or false, on a constructor')
        if self.throwing and self.export not in THROWING:
            fail(where, "only the twelve members that keep the last-exception record may be throwing")
        # A server call takes, after the operation's arguments, the success and
        # failure callback ids, the request priority and the enqueue flag, and
        # returns the request; its twin only builds the request.
        if self.shape in ("server_call", "request_for"):
            self.result = obj.get("result", "box:Request")
            if self.result != "box:Request":
                fail(where, "a server call returns box:Request")
        if self.shape == "server_call":
            if not isinstance(obj.get("success"), str):
                fail(where, 'a server call names its "success" family')
            self.args = self.args + [f"callback:{obj['success']}", "callback:Request", "priority", "bool"]
        elif "success" in obj:
            fail(where, '"success" belongs to a server call')
        self.expression = obj.get("expression")
        if self.shape == "expression" and not isinstance(self.expression, str):
            fail(where, 'shape "expression" needs an "expression"')
        if self.shape == "callback" and "callback_void" not in self.args:
            fail(where, 'shape "callback" takes a "callback_void" argument')


class Manifest:
    def __init__(self, files, extra_groups=()):
        self.families = {}
        self.groups = []
        names = {}
        documents = []
        for path in files:
            base = os.path.basename(path)
            try:
                with open(path, encoding="utf-8") as f:
                    documents.append((base, os.path.splitext(base)[0], json.load(f)))
            except (OSError, ValueError) as e:
                fail(base, f"cannot read: {e}")
        merge_own_members(documents, extra_groups)
        for base, group, doc in list(documents) + list(extra_groups):
            check_keys(base, doc, ["families"])
            if not IDENTIFIER.match(group):
                fail(base, "the group's file name is not an identifier")
            members = []
            for i, obj in enumerate(doc["families"]):
                where = f"{base}, family {i}"
                family = Family(where, obj)
                if family.name in self.families:
                    fail(where, f"duplicate family {family.name} (first in {self.families[family.name].where})")
                self.families[family.name] = family
                members.append(family)
                for name in self.exported_names(family):
                    if name in names:
                        fail(where, f"duplicate name {name} (first in {names[name]})")
                    names[name] = where
            self.groups.append((group, members))
        for family in self.families.values():
            if family.base is not None and family.base not in self.families:
                fail(family.where, f"unknown base family {family.base!r}")
            if family.kind == "sequence":
                self.check_type(family.where, family.element, element=True)
            for fn in family.functions:
                for arg in fn.args:
                    self.check_type(fn.where, arg)
                self.check_type(fn.where, fn.result, result=True)

    @staticmethod
    def exported_names(family):
        if family.kind == "sequence":
            return [f"{family.name}_{op}" for op in sequence_ops(family)]
        return [fn.export for fn in family.functions]

    def check_type(self, where, kind, result=False, element=False):
        if not isinstance(kind, str):
            fail(where, f"unknown type {kind!r}")
        if element:
            if kind in ("string", "int64"):
                return
            if kind.startswith("box:") and self.object_family(kind[4:]):
                return
            fail(where, f"unknown element type {kind!r}")
        if kind in SCALARS or kind in ("string", "path"):
            return
        if kind == "void" and result:
            return
        if kind == "callback_void" and not result:
            return
        if kind.startswith("enum:") and QUALIFIED.match(kind[5:]):
            return
        if kind.startswith("box:") or kind.startswith("callback:"):
            if self.object_family(kind.split(":", 1)[1]):
                return
        if kind.startswith("seq:"):
            fam = self.families.get(kind[4:])
            if fam is not None and fam.kind == "sequence":
                return
        fail(where, f"unknown type {kind!r}")

    def object_family(self, name):
        fam = self.families.get(name)
        return fam is not None and fam.kind != "sequence"


def merge_own_members(documents, extra_groups):
    """A manifest entry with "extends": "schema" gives the own members of a
    hand-written server-model class (SecurityPolicy, a controller) whose
    family the schema makes: its functions join that family before its
    delete, and its headers the family's headers. The family stays one."""
    schema = {}
    for _, _, doc in extra_groups:
        for obj in doc.get("families", []):
            schema[obj["name"]] = obj
    for base, _, doc in documents:
        if not isinstance(doc, dict) or not isinstance(doc.get("families"), list):
            continue
        kept = []
        for i, obj in enumerate(doc["families"]):
            if not isinstance(obj, dict) or "extends" not in obj:
                kept.append(obj)
                continue
            where = f"{base}, family {i}"
            check_keys(where, obj, ["name", "extends", "functions"], ["header"])
            if obj["extends"] != "schema":
                fail(where, '"extends" is "schema"')
            target = schema.get(obj["name"])
            if target is None:
                fail(where, f"no server-model family {obj['name']!r} to add members to")
            headers = target.get("header", [])
            headers = [headers] if isinstance(headers, str) else list(headers)
            extra = obj.get("header", [])
            headers += [h for h in ([extra] if isinstance(extra, str) else extra) if h not in headers]
            target["header"] = headers
            functions = [f for f in target["functions"] if f["shape"] != "destructor"]
            deletes = [f for f in target["functions"] if f["shape"] == "destructor"]
            target["functions"] = functions + list(obj["functions"]) + deletes
        doc["families"] = kept


def sequence_ops(family):
    if family.container == "shared_list_const":
        return ["make", "size", "at", "delete"]
    return ["make", "size", "at", "push_back", "clear", "delete"]


# --------------------------------------------------------------------------
# The server model's families, read from its schema


# A record of the schema that is no family of the interface.
SCHEMA_RECORDS_LEFT_OUT = {"ChannelConfigDTO"}
SERVER_MODEL = "Keldar/Generated/ServerModel"


def schema_kind(where, t):
    """The interface kind of a schema property type, or None for one with
    no C type (a date, an array of an enumeration): it exports only has."""
    plain = {"string": "string", "bool": "bool", "int64": "int64", "double": "double", "object": "box:JsonWrapper"}
    if isinstance(t, str):
        if t == "date":
            return None
        if t in plain:
            return plain[t]
    elif isinstance(t, dict) and len(t) == 1:
        if "record" in t:
            return f"box:{t['record']}"
        if "enum" in t:
            return f"enum:ServerModel::{t['enum']}"
        if "arrayOf" in t:
            element = t["arrayOf"]
            if element == "string":
                return "seq:Vector_string"
            if element == "int64":
                return "seq:Vector_int64_t"
            if isinstance(element, dict) and "record" in element:
                return f"seq:Vector_{element['record']}Ptr"
            if isinstance(element, dict) and "enum" in element:
                return None
    fail(where, f"unknown schema type {t!r}")


def schema_groups(schema_dir):
    """One group per schema file, in the manifest's own form: a record gives
    <Record>Base (get, set and has of each property) and, where it has a
    class, <Record>; a controller gives <Controller>Base (each endpoint's
    call and its makeRequestFor twin) and <Controller>."""
    groups = []
    for path in sorted(os.path.join(schema_dir, f) for f in os.listdir(schema_dir) if f.endswith(".json")):
        base = os.path.basename(path)
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        families = []
        for rec in doc.get("records", []):
            name = rec["name"]
            if name in SCHEMA_RECORDS_LEFT_OUT:
                continue
            where = f"{base}, record {name}"
            functions = []
            for prop in rec.get("properties", []):
                pname = prop["name"]
                kind = schema_kind(f"{where}, property {pname}", prop["type"])
                if kind is not None:
                    getter = prop.get("getter", f"get{pname}")
                    functions.append({"export": f"{name}Base_{getter}", "shape": "instance", "result": kind})
                    functions.append({"export": f"{name}Base_set{pname}", "shape": "instance", "args": [kind]})
                functions.append({"export": f"{name}Base_has{pname}", "shape": "instance", "result": "bool"})
            functions.append({"export": f"{name}Base_delete", "shape": "destructor"})
            families.append({"name": f"{name}Base", "class": f"ServerModel::{name}Base",
                             "header": f"{SERVER_MODEL}/{name}Base.h", "kind": "other",
                             "base": "JsonBackedModelObject", "root": "JsonWrapper", "functions": functions})
            derived = rec.get("derived", {})
            generated = derived.get("generate", True)
            if not generated and "class" not in derived:
                continue
            cls = derived.get("class", f"ServerModel::{name}").lstrip(":")
            header = derived.get("header", f"{SERVER_MODEL}/{name}.h")
            functions = []
            if generated:
                if rec.get("emptyConstructor", True):
                    functions.append({"export": f"{name}_make", "shape": "constructor", "result": f"box:{name}"})
                functions.append({"export": f"{name}_make2", "shape": "constructor", "args": ["box:JsonWrapper"],
                                  "result": f"box:{name}"})
            functions.append({"export": f"{name}_delete", "shape": "destructor"})
            families.append({"name": name, "class": cls, "header": header, "kind": "other",
                             "base": f"{name}Base", "root": "JsonWrapper", "functions": functions})
        for ctl in doc.get("controllers", []):
            name = ctl["name"]
            where = f"{base}, controller {name}"
            generated = ctl.get("derived", {}).get("generate", True)
            header = f"{SERVER_MODEL}/{name}.h" if generated else f"{SERVER_MODEL}/{name}Base.h"
            functions = []
            for ep in sorted(ctl["endpoints"], key=lambda e: e["operation"].encode()):
                op = ep["operation"]
                args = []
                for arg in ep.get("arguments", []):
                    t = arg["type"]
                    if t in ("string", "int64") or (isinstance(t, dict) and "record" in t):
                        args.append(schema_kind(f"{where}, {op}", t))
                    else:
                        fail(f"{where}, {op}", f"unknown argument type {t!r}")
                success = ep["success"]
                if success == "untyped":
                    success_family = "JsonWrapper"
                elif success == "request":
                    success_family = "Request"
                elif isinstance(success, dict) and "record" in success:
                    success_family = success["record"]
                else:
                    fail(f"{where}, {op}", f"unknown success {success!r}")
                twin = "makeRequestFor" + op[0].upper() + op[1:]
                functions.append({"export": f"{name}Base_{op}", "shape": "server_call", "args": args,
                                  "success": success_family})
                functions.append({"export": f"{name}Base_{twin}", "shape": "request_for", "args": args})
            functions.append({"export": f"{name}Base_delete", "shape": "destructor"})
            families.append({"name": f"{name}Base", "class": f"ServerModel::{name}Base", "header": header,
                             "kind": "other", "functions": functions})
            families.append({"name": name, "class": f"ServerModel::{name}",
                             "header": header if generated else f"Keldar/ServerModelImpl/{name}.h",
                             "kind": "other", "base": f"{name}Base", "root": f"ServerModel::{name}Base",
                             "functions": [{"export": f"{name}_delete", "shape": "destructor"}]})
        schema_layout_samples(doc, families)
        group = "ServerModel_" + os.path.splitext(base)[0]
        groups.append((f"{group} (from {base})", group, {"families": families}))
    return groups


# The hand-written server-model classes with a base beside their generated
# one, which the schema does not name (the generator's tests hold this table
# against their headers).
HAND_WRITTEN_FURTHER_BASES = {
    "DeviceLoginController": ["boost::enable_shared_from_this<ServerModel::DeviceLoginController>"],
    "SecurityPolicyController": ["boost::enable_shared_from_this<ServerModel::SecurityPolicyController>"],
}


def schema_layout_samples(doc, families):
    """Gives each schema family whose class has several bases those bases
    and a sample object for the generated layout check: a record's base and
    class are made over a new empty JSON object (every record class has that
    constructor, the hand-written ones too), a controller without a server."""
    by_name = {f["name"]: f for f in families}
    for rec in doc.get("records", []):
        interfaces = [i["class"].lstrip(":") for i in rec.get("interfaces", [])]
        if not interfaces or rec["name"] in SCHEMA_RECORDS_LEFT_OUT:
            continue
        name = rec["name"]
        for fam, bases in ((by_name.get(f"{name}Base"), ["JsonBackedModelObject"]),
                           (by_name.get(name), [f"ServerModel::{name}Base", "JsonBackedModelObject"])):
            if fam is not None:
                fam["bases"] = bases + interfaces
                fam["sample"] = f"boost::make_shared<{fam['class']}>(boost::make_shared<JsonWrapper>())"
    for ctl in doc.get("controllers", []):
        fam = by_name.get(ctl["name"])
        further = HAND_WRITTEN_FURTHER_BASES.get(ctl["name"], [])
        if fam is not None and further:
            fam["bases"] = [f"ServerModel::{ctl['name']}Base"] + further
            fam["sample"] = f"boost::make_shared<{fam['class']}>(boost::shared_ptr<::Server>())"


# --------------------------------------------------------------------------
# Rendering


class Renderer:
    def __init__(self, manifest):
        self.m = manifest

    # Types ------------------------------------------------------------

    def c_type(self, kind, qualified):
        """The C type of a kind: in the header (plain) or in a logged
        prototype (qualified, as the core's namespaces spell it)."""
        if kind == "void":
            return "void"
        if kind in SCALARS:
            return SCALARS[kind]
        if kind.startswith("enum:"):
            return "int"
        if kind in ("string", "path"):
            return "const char *"
        if kind.startswith("callback") :
            return "CallbackId"
        if kind.startswith("box:"):
            fam = self.m.families[kind[4:]]
            return (fam.qualified_ptr if qualified else fam.name + "Ptr") + " *"
        if kind.startswith("seq:"):
            return kind[4:] + " *"
        raise AssertionError(kind)

    def cpp_type(self, kind):
        """The C++ type a wrapper definition takes or returns: every box is
        a SomePtr, a plain sequence handle points at the core container."""
        if kind.startswith("box:"):
            return "SomePtr*"
        if kind.startswith("seq:"):
            return self.sequence_cpp(self.m.families[kind[4:]]) + "*"
        return self.c_type(kind, False).replace(" *", "*")

    def element_cpp(self, element):
        if element == "string":
            return "std::string"
        if element == "int64":
            return "std::int64_t"
        return f"boost::shared_ptr<{self.m.families[element[4:]].cls}>"

    def sequence_cpp(self, fam):
        """A plain family's handle points at the container itself; a shared
        list's handle is a box on the core's list."""
        if fam.container in ("shared_list", "shared_list_const"):
            return "SomePtr"
        if fam.type:
            return fam.type
        container = "std::vector" if fam.container == "vector" else "std::deque"
        return f"{container}<{self.element_cpp(fam.element)}>"

    def shared_list_type(self, fam):
        if fam.type:
            return fam.type
        const = "const " if fam.container == "shared_list_const" else ""
        return f"{const}std::deque<{self.element_cpp(fam.element)}>"

    def prototype(self, name, args, result):
        params = ", ".join(self.c_type(a, True).rstrip() for a in args)
        res = self.c_type(result, True)
        sep = "" if res.endswith("*") else " "
        return f"{res}{sep}{name}({params})"

    def header_prototype(self, name, args, result):
        params = ", ".join(self.c_type(a, False).rstrip() for a in args) or "void"
        res = self.c_type(result, False)
        sep = "" if res.endswith("*") else " "
        return f"{res}{sep}{name}({params})"

    # Conversions ------------------------------------------------------

    def arg_in(self, kind, name):
        if kind in SCALARS:
            if kind == "priority":
                return f"static_cast<RequestPriority>({name})"
            return name
        if kind.startswith("enum:"):
            return f"static_cast<{kind[5:]}>({name})"
        if kind == "string":
            return f"KeldarFFI::textIn({name})"
        if kind == "path":
            return f"boost::filesystem::path(KeldarFFI::textIn({name}))"
        if kind.startswith("box:"):
            fam = self.m.families[kind[4:]]
            return f"KeldarFFI::unbox<{fam.root}, {fam.cls}>({name})"
        if kind.startswith("seq:"):
            fam = self.m.families[kind[4:]]
            if fam.container.startswith("shared_list"):
                return f"KeldarFFI::unbox<{self.shared_list_type(fam)}>({name})"
            return f"KeldarFFI::copyOf({name})"
        if kind == "callback_void":
            return f"CallbackHelper::getStdVoidFunc({name})"
        if kind.startswith("callback:"):
            fam = self.m.families[kind[9:]]
            return f"KeldarFFI::callbackOf<{fam.root}, {fam.cls}>({name})"
        raise AssertionError(kind)

    def result_out(self, kind, expr):
        if kind == "void":
            return f"{expr};"
        if kind in SCALARS or kind.startswith("enum:"):
            return f"return static_cast<{self.cpp_type(kind)}>({expr});"
        if kind in ("string", "path"):
            return f"return KeldarFFI::strdupOut({expr});"
        if kind.startswith("box:"):
            fam = self.m.families[kind[4:]]
            return f"return KeldarFFI::box<{fam.root}>({expr});"
        if kind.startswith("seq:"):
            fam = self.m.families[kind[4:]]
            if fam.container.startswith("shared_list"):
                return f"return KeldarFFI::boxList({expr});"
            return f"return KeldarFFI::sequenceOut<{self.sequence_cpp(fam)}>({expr});"
        raise AssertionError(kind)

    # Definitions ------------------------------------------------------

    def definition(self, out, fn, unit_path):
        fam = fn.family
        cpp_params = [f"{self.cpp_type(a)} a{i}" for i, a in enumerate(fn.args)]
        proto = self.prototype(fn.export, ([f"box:{fam.name}"] if self.has_self(fn) else []) + fn.args, fn.result)
        if self.has_self(fn):
            cpp_params.insert(0, "SomePtr* self")
        res = self.cpp_type(fn.result)
        params = ", ".join(cpp_params)
        out.append(f'extern "C" {res} {fn.export}({params}) noexcept')
        out.append("{")
        if fn.shape == "destructor":
            # Any family's delete frees any box: all have one layout.
            out.append(f"    KeldarFFI::deleteBox(self);")
            out.append("}")
            out.append("")
            return
        if self.has_self(fn):
            out.append("    if (KeldarFFI::isEmpty(self)) {")
            out.append(f"        return{self.default(fn.result)};")
            out.append("    }")
        args = ", ".join(self.arg_in(a, f"a{i}") for i, a in enumerate(fn.args))
        prelude = []
        if fn.shape == "server_call":
            # The success function is made before the failure function.
            n = len(fn.args) - 4
            operation = [self.arg_in(a, f"a{i}") for i, a in enumerate(fn.args[:n])]
            prelude = [f"auto onSuccess = {self.arg_in(fn.args[n], f'a{n}')};",
                       f"auto onFailure = {self.arg_in(fn.args[n + 1], f'a{n + 1}')};"]
            args = ", ".join(operation + ["std::move(onSuccess)", "std::move(onFailure)",
                                          self.arg_in("priority", f"a{n + 2}"), f"a{n + 3}"])
        if fn.shape == "constructor":
            call = f"boost::make_shared<{fam.cls}>({args})"
        elif fn.shape in ("instance", "callback", "server_call", "request_for"):
            call = f"KeldarFFI::selfAs<{fam.root}, {fam.cls}>(self)->{fn.member}({args})"
        elif fn.shape == "static":
            call = f"{fam.cls}::{fn.member}({args})"
        elif fn.shape == "event_id":
            call = f"EventBus::getEventId(typeid({fam.cls}))"
        elif fn.shape == "expression":
            call = fn.expression
            for i in reversed(range(len(fn.args))):
                call = call.replace(f"${i}", self.arg_in(fn.args[i], f"a{i}"))
            if self.has_self(fn):
                call = call.replace("$self", f"KeldarFFI::selfAs<{fam.root}, {fam.cls}>(self)")
        else:
            raise ManifestError(f"{fn.where}: shape {fn.shape} is not generated yet")
        flag = "true" if fn.throwing else "false"
        out.append(f'    static constexpr KeldarFFI::Site site{{"{fn.member}", "{unit_path}", __LINE__,')
        out.append(f'                                          "{proto}", {flag}}};')
        out.append(f"    return KeldarFFI::guard<{res}>(site, [&]() -> {res} {{")
        for line in prelude:
            out.append(f"        {line}")
        out.append(f"        {self.result_out(fn.result, call)}")
        out.append("    });")
        out.append("}")
        out.append("")

    @staticmethod
    def has_self(fn):
        return fn.shape in ("instance", "callback", "destructor", "server_call", "request_for") or (
            fn.shape == "expression" and "$self" in fn.expression)

    def default(self, kind):
        if kind == "void":
            return ""
        return " {}"

    def sequence_definitions(self, out, fam, unit_path):
        cont = self.sequence_cpp(fam)
        handle = cont + "*"
        shared = fam.container.startswith("shared_list")
        el = fam.element
        if el == "string":
            el_c, el_out, el_in = "const char*", "KeldarFFI::strdupOut(value)", "KeldarFFI::textIn(element)"
        elif el == "int64":
            el_c, el_out, el_in = "long long", "static_cast<long long>(value)", "static_cast<std::int64_t>(element)"
        else:
            efam = self.m.families[el[4:]]
            el_c = "SomePtr*"
            el_out = f"KeldarFFI::box<{efam.root}>(value)"
            el_in = f"KeldarFFI::unbox<{efam.root}, {efam.cls}>(element)"
        ckind = {"string": "string", "int64": "int64"}.get(el, el)
        # A shared list is held for the call, so another box's delete cannot
        # destroy it underneath.
        hold = f"const auto held = KeldarFFI::unbox<{self.shared_list_type(fam).replace('const ', '', 1)}>(self); " \
            if shared else ""
        seq = "*held" if shared else "*self"
        make = f"KeldarFFI::boxList(boost::make_shared<{self.shared_list_type(fam).replace('const ', '', 1)}>())" \
            if shared else f"new {cont}()"

        def site(op, args, result):
            proto = self.prototype(f"{fam.name}_{op}", [f"seq:{fam.name}"] + args if op != "make" else [], result)
            return (f'    static constexpr KeldarFFI::Site site{{"{op}", "{unit_path}", __LINE__,\n'
                    f'                                          "{proto}", false}};')

        out.append(f'extern "C" {handle} {fam.name}_make() noexcept')
        out.append("{")
        out.append(site("make", [], f"seq:{fam.name}"))
        out.append(f"    return KeldarFFI::guard<{handle}>(site, [&]() -> {handle} {{ return {make}; }});")
        out.append("}")
        out.append("")
        # size and clear neither fail nor log.
        out.append(f'extern "C" int {fam.name}_size({handle} self) noexcept')
        out.append("{")
        out.append("    if (KeldarFFI::isEmpty(self)) {" if shared else "    if (self == nullptr) {")
        out.append("        return 0;")
        out.append("    }")
        out.append(f"    {hold}return KeldarFFI::sizeOf({seq});")
        out.append("}")
        out.append("")
        out.append(f'extern "C" {el_c} {fam.name}_at({handle} self, int index) noexcept')
        out.append("{")
        out.append("    if (KeldarFFI::isEmpty(self)) {" if shared else "    if (self == nullptr) {")
        out.append("        return {};")
        out.append("    }")
        out.append(site("at", ["int"], ckind if ckind in ("string", "int64") else ckind))
        out.append(f"    return KeldarFFI::guard<{el_c}>(site, [&]() -> {el_c} {{")
        out.append(f"        {hold}const auto& value = KeldarFFI::elementAt({seq}, index);")
        out.append(f"        return {el_out};")
        out.append("    });")
        out.append("}")
        out.append("")
        if fam.container == "shared_list_const":
            pass
        else:
            out.append(f'extern "C" void {fam.name}_push_back({handle} self, {el_c} element) noexcept')
            out.append("{")
            out.append("    if (KeldarFFI::isEmpty(self)) {" if shared else "    if (self == nullptr) {")
            out.append("        return;")
            out.append("    }")
            out.append(site("push_back", [ckind], "void"))
            out.append(f"    KeldarFFI::guard<void>(site, [&] {{ {hold}({seq}).push_back({el_in}); }});")
            out.append("}")
            out.append("")
            out.append(f'extern "C" void {fam.name}_clear({handle} self) noexcept')
            out.append("{")
            out.append("    if (!KeldarFFI::isEmpty(self)) {" if shared else "    if (self != nullptr) {")
            out.append(f"        {hold}({seq}).clear();")
            out.append("    }")
            out.append("}")
            out.append("")
        out.append(f'extern "C" void {fam.name}_delete({handle} self) noexcept')
        out.append("{")
        out.append("    KeldarFFI::deleteBox(self);" if shared else "    delete self;")
        out.append("}")
        out.append("")

    def sequence_prototypes(self, fam):
        h = f"seq:{fam.name}"
        el = {"string": "string", "int64": "int64"}.get(fam.element, fam.element)
        rows = [(f"{fam.name}_make", [], h), (f"{fam.name}_size", [h], "int"),
                (f"{fam.name}_at", [h, "int"], el)]
        if fam.container != "shared_list_const":
            rows += [(f"{fam.name}_push_back", [h, el], "void"), (f"{fam.name}_clear", [h], "void")]
        rows.append((f"{fam.name}_delete", [h], "void"))
        return rows

    def unit(self, group, families):
        path = f"{OUT_SUBDIR}/KeldarFFI_{group}.cpp"
        headers = ["Pontrel/generated/KeldarFFI/KeldarFFISupport.h"]
        for fam in families:
            for h in fam.headers:
                if h not in headers:
                    headers.append(h)
            for fn in fam.functions:
                if fn.shape == "event_id" and "Ostrum/EventBus.h" not in headers:
                    headers.append("Ostrum/EventBus.h")
                for kind in fn.args + [fn.result]:
                    for h in self.headers_of(kind):
                        if h not in headers:
                            headers.append(h)
            if fam.kind == "sequence":
                for h in self.headers_of(fam.element):
                    if h not in headers:
                        headers.append(h)
        out = ["// Generated by Pontrel/generated/KeldarFFI/generate.py from the manifest; do not edit.", ""]
        out += [f'#include "{h}"' for h in headers]
        out.append("")
        for fam in families:
            out.append(f"// {fam.name}")
            out.append("")
            if fam.kind == "sequence":
                self.sequence_definitions(out, fam, path)
            for fn in fam.functions:
                self.definition(out, fn, path)
        return path, "\n".join(out)

    def headers_of(self, kind):
        name = None
        if kind.startswith("box:") or kind.startswith("callback:"):
            name = kind.split(":", 1)[1]
        elif kind.startswith("seq:"):
            name = kind[4:]
        if name is None:
            return []
        return self.m.families[name].headers

    def header(self):
        lines = [
            "/* Generated by Pontrel/generated/KeldarFFI/generate.py from the manifest; do not edit. */",
            "/* The program's C interface: every core object crosses as an opaque box that",
            "   its receiver releases once with any <Family>_delete; sequences as opaque",
            "   handles; strings out are malloc'ed copies released with free(). */",
            "#ifndef KELDARFFI_H",
            "#define KELDARFFI_H",
            "",
            "#include <stdbool.h>",
            "#include <stdint.h>",
            "",
            "#ifdef __cplusplus",
            "struct SomePtr;",
            "namespace KeldarFFI {",
            "using Box = ::SomePtr;",
            "extern \"C\" {",
            "#else",
            "typedef struct SomePtr Box;",
            "#endif",
            "",
            "typedef int64_t CallbackId;",
            "",
        ]
        for fam in self.m.families.values():
            if fam.kind == "sequence":
                if fam.container.startswith("shared_list"):
                    lines.append(f"typedef Box {fam.name};")
                else:
                    lines.append(f"typedef struct {fam.name} {fam.name};")
            else:
                lines.append(f"typedef Box {fam.name}Ptr;")
        lines.append("")
        for name, args, result in self.all_prototypes():
            lines.append(self.header_prototype(name, args, result) + ";")
        lines += ["", "#ifdef __cplusplus", "}", "}", "#endif", "", "#endif", ""]
        return "\n".join(lines)

    def layout_tests(self):
        """A test for every family of several bases: a box on the sample
        reads back as the same object, and each base view converts back to
        it; the check gives the first view that does not, as the fixtures'
        NodeAction check does, and empty text when all agree."""
        families = [f for f in self.m.families.values() if len(getattr(f, "bases", [])) > 1]
        headers = ["Pontrel/generated/KeldarFFI/KeldarFFISupport.h"]
        for fam in families:
            headers += [h for h in fam.headers + [fam.sample_header] if h and h not in headers]
        out = ["// Generated by Pontrel/generated/KeldarFFI/generate.py from the manifest; do not edit.", ""]
        out += [f'#include "{h}"' for h in headers]
        out += ["", "#include <gtest/gtest.h>", "", "#include <string>", "#include <type_traits>", "",
                "namespace {", "",
                "// A view through a polymorphic base converts back by run-time type, one",
                "// through another base (not a virtual one) by its static type.",
                "template <class Base, class T>",
                "bool convertsBack(T* object)",
                "{",
                "    Base* view = object;",
                "    if constexpr (std::is_polymorphic_v<Base>) {",
                "        return dynamic_cast<T*>(view) == object;",
                "    } else if constexpr (requires { static_cast<T*>(view); }) {",
                "        return static_cast<T*>(view) == object;",
                "    } else {",
                "        return view != nullptr;",
                "    }",
                "}", "",
                "template <class Root, class T, class... Bases>",
                "std::string layoutCheck(const boost::shared_ptr<T>& object, const char* const (&names)[sizeof...(Bases)])",
                "{",
                "    SomePtr* box = KeldarFFI::box<Root>(object);",
                "    const bool readBack = KeldarFFI::unbox<Root, T>(box).get() == object.get();",
                "    KeldarFFI::deleteBox(box);",
                "    if (!readBack) {",
                '        return "the box does not read back as the object";',
                "    }",
                "    const bool agree[] = {convertsBack<Bases>(object.get())...};",
                "    for (std::size_t i = 0; i < sizeof...(Bases); ++i) {",
                "        if (!agree[i]) {",
                '            return std::string("the view as ") + names[i] + " does not convert back";',
                "        }",
                "    }",
                '    return "";',
                "}", "", "} // namespace", ""]
        for fam in families:
            names = ", ".join(f'"{b}"' for b in fam.bases)
            out.append(f"TEST(KeldarFFIPointerLayout, {fam.name})")
            out.append("{")
            out.append(f"    const boost::shared_ptr<{fam.cls}> object = {fam.sample};")
            out.append(f"    const char* const names[] = {{{names}}};")
            out.append(f"    EXPECT_EQ((layoutCheck<{fam.root}, {fam.cls}, {', '.join(fam.bases)}>(object, names)), \"\");")
            out.append("}")
            out.append("")
        if not families:
            out.append("// No family of several bases.")
        return "\n".join(out) + "\n"

    def event_tests(self):
        """Tests over every event family: its id is non-zero, the same on
        every call, its own, and the one the core's bus computes for the
        class; a make without arguments gives an event of the class."""
        families = [f for f in self.m.families.values() if f.kind == "event"]
        ids = [(f, fn) for f in families for fn in f.functions if fn.shape == "event_id"]
        makes = [(f, fn) for f in families for fn in f.functions if fn.shape == "constructor" and not fn.args]
        headers = []
        for fam in families:
            headers += [h for h in fam.headers if h not in headers]
        out = ["// Generated by Pontrel/generated/KeldarFFI/generate.py from the manifest; do not edit.", "",
               '#include "Pontrel/generated/KeldarFFI/KeldarFFI.h"', '#include "Ostrum/EventBus.h"']
        out += [f'#include "{h}"' for h in headers]
        out += ["", "#include <gtest/gtest.h>", "", "#include <cstdlib>", "#include <iterator>", "#include <map>",
                "#include <string>", "#include <typeinfo>", "",
                "namespace {", "",
                "struct EventIdRow {",
                "    const char* family;",
                "    long long (*eventId)();",
                "    const std::type_info& eventClass;",
                "};", "",
                "struct MadeEventRow {",
                "    const char* family;",
                "    KeldarFFI::Box* (*make)();",
                "    const char* typeName;",
                "};", "",
                "const EventIdRow eventIdRows[] = {"]
        out += [f'    {{"{f.name}", &KeldarFFI::{fn.export}, typeid({f.cls})}},' for f, fn in ids]
        out += ["};", "", "const MadeEventRow madeEventRows[] = {"]
        out += [f'    {{"{f.name}", &KeldarFFI::{fn.export}, "{f.cls}"}},' for f, fn in makes]
        out += ["};", "", "} // namespace", "",
                "TEST(KeldarFFIEventIds, EachFamilysIdIsTheCoresStableAndItsOwn)",
                "{",
                f"    EXPECT_EQ(std::size(eventIdRows), {len(ids)}u);",
                "    std::map<long long, const char*> owners;",
                "    for (const EventIdRow& row : eventIdRows) {",
                "        SCOPED_TRACE(row.family);",
                "        const long long id = row.eventId();",
                "        EXPECT_NE(id, 0);",
                "        EXPECT_EQ(row.eventId(), id);",
                "        EXPECT_EQ(id, EventBus::getEventId(row.eventClass));",
                "        const auto [owner, added] = owners.emplace(id, row.family);",
                "        EXPECT_TRUE(added) << \"the id of \" << owner->second;",
                "    }",
                "}", "",
                "TEST(KeldarFFIEventIds, EachMakeWithoutArgumentsMakesAnEventOfItsClass)",
                "{",
                "    for (const MadeEventRow& row : madeEventRows) {",
                "        SCOPED_TRACE(row.family);",
                "        KeldarFFI::Box* box = row.make();",
                "        ASSERT_NE(box, nullptr);",
                "        char* name = const_cast<char*>(KeldarFFI::Event_getTypeName(box));",
                "        ASSERT_NE(name, nullptr);",
                "        EXPECT_EQ(std::string(name), row.typeName);",
                "        std::free(name);",
                "        KeldarFFI::Event_delete(box);",
                "    }",
                "}", ""]
        return "\n".join(out)

    def null_handle_calls(self):
        """The exported functions that take a self handle first (every
        instance member and every sequence operation but make and delete),
        and every delete."""
        calls, deletes = [], []
        for fam in self.m.families.values():
            if fam.kind == "sequence":
                for name, args, _ in self.sequence_prototypes(fam):
                    (deletes if name.endswith("_delete") else calls if args else []).append(name)
                continue
            for fn in fam.functions:
                if fn.shape == "destructor":
                    deletes.append(fn.export)
                elif self.has_self(fn):
                    calls.append(fn.export)
        return calls, deletes

    def null_handle_tests(self):
        """Tests that grow with the manifest: every function taking a self
        handle, given a null one (and zero or null arguments, which it must
        not read), returns its default and logs nothing; every delete of
        null does nothing."""
        calls, deletes = self.null_handle_calls()
        out = ["// Generated by Pontrel/generated/KeldarFFI/generate.py from the manifest; do not edit.", "",
               '#include "Pontrel/generated/KeldarFFI/KeldarFFI.h"', "",
               '#include "TestSupport/Core/CoreLogCapture.h"', "",
               "#include <gtest/gtest.h>", "",
               "#include <functional>", "#include <type_traits>", "#include <vector>", "",
               "namespace {", "",
               "struct NullSelfCall {",
               "    const char* name;",
               "    std::function<bool()> returnsDefault;",
               "};", "",
               "// One instantiation per C signature, not per function.",
               "template <class R, class... A>",
               "std::function<bool()> withNullSelf(R (*function)(A...))",
               "{",
               "    return [function] {",
               "        if constexpr (std::is_void_v<R>) {",
               "            function(A{}...);",
               "            return true;",
               "        } else {",
               "            return function(A{}...) == R{};",
               "        }",
               "    };",
               "}", "",
               "} // namespace", "",
               "TEST(KeldarFFINullHandles, EveryMemberGivenANullSelfReturnsItsDefaultAndLogsNothing)",
               "{",
               "    const std::vector<NullSelfCall> calls = {"]
        out += [f'        {{"{n}", withNullSelf(&KeldarFFI::{n})}},' for n in calls]
        out += ["    };",
                "    VelmorTest::CoreLogCapture capture;",
                "    for (const auto& call : calls) {",
                "        const auto before = capture.lines().size();",
                "        EXPECT_TRUE(call.returnsDefault()) << call.name;",
                "        EXPECT_EQ(capture.lines().size(), before) << call.name;",
                "    }",
                "}", "",
                "TEST(KeldarFFINullHandles, EveryDeleteOfNullDoesNothing)",
                "{",
                "    VelmorTest::CoreLogCapture capture;"]
        out += [f"    KeldarFFI::{n}(nullptr);" for n in deletes]
        out += ["    EXPECT_TRUE(capture.lines().empty());", "}", ""]
        return "\n".join(out)

    def server_call_twins(self):
        """The table of every server call's makeRequestFor twin, for the
        tests: each row makes its controller's base over the given session
        and calls the twin with the sample arguments the server model's
        inventory uses (its text, its number, an empty record)."""
        rows, headers = [], ["Pontrel/generated/KeldarFFI/tests/ServerCallTwins.h",
                             "Pontrel/generated/KeldarFFI/KeldarFFISupport.h",
                             "Keldar/Generated/ServerModel/tests/ServerModelInventory.h",
                             "Keldar/JSON/JsonWrapper.h"]
        for fam in self.m.families.values():
            calls = {fn.export for fn in fam.functions if fn.shape == "server_call"}
            for fn in fam.functions:
                if fn.shape != "request_for":
                    continue
                twin = fn.export[len(fam.name) + 1 + len("makeRequestFor"):]
                operation = twin[0].lower() + twin[1:]
                if f"{fam.name}_{operation}" not in calls:
                    fail(fn.where, f"the twin has no call {fam.name}_{operation}")
                headers += [h for h in fam.headers if h not in headers]
                made, values, deletes = [], [], []
                for i, kind in enumerate(fn.args):
                    if kind == "string":
                        values.append("VelmorTest::InventorySampleText.c_str()")
                    elif kind == "int64":
                        values.append("VelmorTest::InventorySampleNumber")
                    elif kind.startswith("box:"):
                        rec = self.m.families[kind[4:]]
                        headers += [h for h in rec.headers if h not in headers]
                        made.append(f"SomePtr* a{i} = KeldarFFI::box<{rec.root}>("
                                    f"boost::make_shared<{rec.cls}>(JsonWrapper::make()));")
                        values.append(f"a{i}")
                        deletes.append(f"KeldarFFI::deleteBox(a{i});")
                    else:
                        fail(fn.where, f"no sample argument for {kind!r}")
                controller = fam.name[:-len("Base")] if fam.name.endswith("Base") else fam.name
                body = [f"SomePtr* controller = KeldarFFI::box<{fam.root}>(boost::make_shared<{fam.cls}>(server));"]
                body += made
                body.append(f"SomePtr* request = KeldarFFI::{fn.export}({', '.join(['controller'] + values)});")
                body += deletes + ["KeldarFFI::deleteBox(controller);", "return request;"]
                rows.append((controller, operation, fn.export, body))
        out = ["// Generated by Pontrel/generated/KeldarFFI/generate.py from the manifest; do not edit.", ""]
        out += [f'#include "{h}"' for h in headers]
        out += ['#include "Pontrel/generated/KeldarFFI/KeldarFFI.h"', "", "#include <boost/make_shared.hpp>", "",
                "namespace KeldarFFITest {", "",
                "const std::vector<ServerCallTwin>& serverCallTwins()", "{",
                "    static const std::vector<ServerCallTwin> rows{"]
        for controller, operation, export, body in rows:
            out.append(f'        {{"{controller}", "{operation}", "{export}",')
            out.append("         [](const boost::shared_ptr<::Server>& server) -> SomePtr* {")
            out += [f"             {line}" for line in body]
            out.append("         }},")
        out += ["    };", "    return rows;", "}", "", "} // namespace KeldarFFITest", ""]
        return "\n".join(out)

    def all_prototypes(self):
        for fam in self.m.families.values():
            if fam.kind == "sequence":
                yield from self.sequence_prototypes(fam)
                continue
            for fn in fam.functions:
                args = ([f"box:{fam.name}"] if self.has_self(fn) else []) + fn.args
                yield fn.export, args, fn.result

    def unbound_list(self):
        """The exported names the bridge does not bind, one a line."""
        names = sorted(fn.export for fam in self.m.families.values() if getattr(fam, "unbound", False)
                       for fn in fam.functions)
        return "".join(name + "\n" for name in names)

    def files(self):
        out = {}
        for group, families in self.m.groups:
            path, text = self.unit(group, families)
            out[os.path.basename(path)] = text + "\n"
        out[HEADER] = self.header()
        out[LAYOUT_TESTS] = self.layout_tests()
        out[EVENT_TESTS] = self.event_tests()
        out[NULL_HANDLE_TESTS] = self.null_handle_tests()
        out[SERVER_CALL_TWINS] = self.server_call_twins()
        out[EXPORTS] = "\n".join(sorted(n for n, _, _ in self.all_prototypes())) + "\n"
        out[UNBOUND] = self.unbound_list()
        return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest-dir", required=True)
    parser.add_argument("--schema-dir", help="the server model's schema, whose families are generated too")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--stamp", help="file to touch after a successful run")
    args = parser.parse_args(argv)

    files = sorted(os.path.join(args.manifest_dir, f) for f in os.listdir(args.manifest_dir)
                   if f.endswith(".json"))
    try:
        extra = schema_groups(args.schema_dir) if args.schema_dir else []
        outputs = Renderer(Manifest(files, extra)).files()
    except ManifestError as e:
        print(f"generate.py: manifest error: {e}", file=sys.stderr)
        return 1
    target_dir = os.path.join(args.out_dir, OUT_SUBDIR)
    emit(outputs, target_dir, args.list, args.stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
