#!/usr/bin/env python3
"""Turns assets/i18n/<tag>.json into the C++ translation tree and one compiled unit per language.

en.json defines the keys, their kinds and their value names; it must be sound or the build fails.
Every other file is taken as far as it agrees with en.json: a text that does not (wrong kind,
unknown value name, broken placeholder) is left out, so that the English text answers for it, and
a file that is not valid JSON gives no unit, so that loading the language fails at run time. Each
such problem is printed as a warning; the translation file test reports the same problems as
failures. This keeps one translator's slip from breaking everybody's build.

Usage: generate_translations.py --locales app_locale.h --output-dir DIR FILE.json...
"""

import argparse
import json
import os
import re
import sys

PLURAL_CATEGORIES = ["zero", "one", "two", "few", "many", "other"]
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
    "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float",
    "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept",
    "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try",
    "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq", "signals", "slots", "emit",
}
# Member names of TranslationLookup / TranslationSection that an accessor must not hide.
RESERVED_MEMBERS = {"meta", "root", "plainText", "formattedText", "pluralText", "listText", "slot"}
TOKEN = re.compile(r"\{\{|\}\}|\{([A-Za-z][A-Za-z0-9]*)\}|[{}]")
IDENTIFIER = re.compile(r"^[A-Za-z][A-Za-z0-9]*$")


class TextError(Exception):
    pass


def warn(message):
    print("warning: " + message, file=sys.stderr)


def parse_pattern(text):
    """A string into pieces: ("literal", str) and ("value", name)."""
    pieces = []
    literal = ""
    position = 0
    for match in TOKEN.finditer(text):
        literal += text[position:match.start()]
        position = match.end()
        token = match.group(0)
        if token in ("{{", "}}"):
            literal += token[0]
        elif match.group(1):
            if literal:
                pieces.append(("literal", literal))
                literal = ""
            pieces.append(("value", match.group(1)))
        else:
            raise TextError("unmatched brace")
    literal += text[position:]
    if literal:
        pieces.append(("literal", literal))
    return pieces


def value_names_in_order(pieces):
    names = []
    for kind, content in pieces:
        if kind == "value" and content not in names:
            names.append(content)
    return names


def is_plural(node):
    return (isinstance(node, dict) and node and "other" in node
            and all(key in PLURAL_CATEGORIES for key in node))


class Text:
    """One key of the English tree."""

    def __init__(self, path, node):
        self.path = path
        self.identifier = "_".join(path)
        self.accessor = accessor_name(path[-1])
        if isinstance(node, str):
            self.pieces = parse_pattern(node)
            self.values = value_names_in_order(self.pieces)
            self.kind = "withValues" if self.values else "plain"
        elif isinstance(node, list):
            if not node or not all(isinstance(item, str) for item in node):
                raise TextError("a list text holds strings only")
            self.kind = "list"
            self.values = []
        elif is_plural(node):
            self.kind = "plural"
            forms = {category: parse_pattern(form) for category, form in node.items()}
            others = value_names_in_order(forms["other"])
            if "n" not in others:
                raise TextError("a plural text needs the count {n} in its other form")
            self.values = ["n"] + [name for name in others if name != "n"]
        else:
            raise TextError("not a text")


class Group:
    def __init__(self, path, node, depth):
        self.path = path
        self.class_name = "".join(part[0].upper() + part[1:] for part in path) + "Translations"
        self.accessor = accessor_name(path[-1]) if path else None
        self.texts = []
        self.groups = []
        for key, child in node.items():
            if not IDENTIFIER.match(key):
                raise TextError("key %r is not a plain identifier" % ".".join(path + [key]))
            if isinstance(child, dict) and not is_plural(child):
                if depth >= 3:
                    raise TextError("groups nest at most two levels below a section: %s"
                                    % ".".join(path + [key]))
                self.groups.append(Group(path + [key], child, depth + 1))
            else:
                try:
                    self.texts.append(Text(path + [key], child))
                except TextError as error:
                    raise TextError("%s: %s" % (".".join(path + [key]), error))

    def all_texts(self):
        result = list(self.texts)
        for group in self.groups:
            result.extend(group.all_texts())
        return result

    def all_groups(self):
        result = []
        for group in self.groups:
            result.extend(group.all_groups())
            result.append(group)
        return result


def accessor_name(key):
    if key in CPP_KEYWORDS or key in RESERVED_MEMBERS:
        return key + "_"
    return key


def cpp_string(text):
    out = []
    for char in text:
        code = ord(char)
        if char == "\\":
            out.append("\\\\")
        elif char == '"':
            out.append('\\"')
        elif char == "\n":
            out.append("\\n")
        elif code < 0x20 or code == 0x7F:
            out.append("\\%03o" % code)
        else:
            out.append(char)
    return 'u"' + "".join(out) + '"'


def cpp_bytes(data):
    lines = []
    current = []
    for byte in data:
        if byte == 0x0A:
            current.append("\\n")
            lines.append('"' + "".join(current) + '"')
            current = []
        elif byte in (0x22, 0x5C):
            current.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7F:
            current.append(chr(byte))
        else:
            current.append("\\%03o" % byte)
    if current:
        lines.append('"' + "".join(current) + '"')
    return "\n    ".join(lines) if lines else '""'


def unit_symbol(tag):
    return "translationUnit_" + tag.replace("-", "_")


def read_locale_tags(header_path):
    """The tags of the AppLocale values, in their order: zhHans -> zh-Hans."""
    with open(header_path, encoding="utf-8") as header:
        match = re.search(r"WENDARO_ENUM\(\s*AppLocale\s*,([^)]*)\)", header.read())
    if not match:
        sys.exit("error: no AppLocale declaration in %s" % header_path)
    names = [name.strip() for name in match.group(1).split(",")]
    return {re.sub(r"([a-z])([A-Z])", r"\1-\2", name): name for name in names}


def enum_value(tag):
    """The AppLocale value of a tag: zh-Hans -> zhHans."""
    parts = tag.split("-")
    return parts[0] + "".join(parts[1:])


def language_code(tag):
    return tag.split("-")[0]


def header_preamble():
    return "// Generated from assets/i18n by generate_translations.py. Do not edit.\n"


def write_if_changed(path, content):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as existing:
            if existing.read() == content:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(content)


def generate_ids(root, texts):
    lines = [header_preamble(), "#pragma once\n",
             '#include "translations/text_definition.h"\n',
             "namespace wendaro {\n",
             "enum class TextId : int {"]
    for text in texts:
        lines.append("    %s," % text.identifier)
    lines.append("};\n")
    lines.append("inline constexpr int kTextCount = %d;\n" % len(texts))
    lines.append("}  // namespace wendaro\n")
    return "\n".join(lines)


def accessor_code(text, indent, owner):
    lookup = owner
    ident = "TextId::" + text.identifier
    if text.kind == "plain":
        return "%sQString %s() const { return %s.plainText(%s); }" % (indent, text.accessor, lookup, ident)
    if text.kind == "list":
        return "%sQStringList %s() const { return %s.listText(%s); }" % (indent, text.accessor, lookup, ident)
    if text.kind == "withValues":
        params = ", ".join("const TextValue& %s" % accessor_name(name) for name in text.values)
        args = ", ".join(accessor_name(name) for name in text.values)
        return "%sQString %s(%s) const { return %s.formattedText(%s, {%s}); }" % (
            indent, text.accessor, params, lookup, ident, args)
    params = ["qint64 n"] + ["const TextValue& %s" % accessor_name(name) for name in text.values[1:]]
    args = ["TextValue(n)"] + [accessor_name(name) for name in text.values[1:]]
    return "%sQString %s(%s) const { return %s.pluralText(%s, n, {%s}); }" % (
        indent, text.accessor, ", ".join(params), lookup, ident, ", ".join(args))


def slot_accessors(groups, indent):
    lines = []
    for group in groups:
        lines.append("%sconst %s& %s() const { return slot(m_%s); }"
                     % (indent, group.class_name, group.accessor, group.path[-1]))
    return lines


def slot_members(groups, indent):
    return ["%smutable std::unique_ptr<%s> m_%s;" % (indent, group.class_name, group.path[-1])
            for group in groups]


def generate_tree(root):
    lines = [header_preamble(), "#pragma once\n",
             '#include "translations/generated/text_ids.h"',
             '#include "translations/translation_lookup.h"',
             '#include "translations/translation_section.h"\n',
             "#include <memory>\n",
             "namespace wendaro {\n"]
    # Innermost groups first, so that each class is complete where its holder names it.
    for group in root.all_groups():
        base = "TranslationSection" if len(group.path) == 1 else "TranslationGroup"
        lines.append("class %s : public %s {" % (group.class_name, base))
        lines.append("public:")
        lines.append("    using %s::%s;\n" % (base, base))
        for text in group.texts:
            lines.append(accessor_code(text, "    ", "root()"))
        lines.extend(slot_accessors(group.groups, "    "))
        if group.groups:
            lines.append("\nprivate:")
            lines.extend(slot_members(group.groups, "    "))
        lines.append("};\n")

    lines.append("// The English tree, and the base of every other language's tree: a text that a language")
    lines.append("// does not define is answered by the English definition.")
    lines.append("class Translations : public TranslationLookup {")
    lines.append("public:")
    lines.append("    explicit Translations(std::optional<PluralRule> pluralRule = std::nullopt,")
    lines.append("        TranslationOverrides overrides = {})")
    lines.append("        : TranslationLookup(TranslationMeta {AppLocale::en, std::move(overrides), std::move(pluralRule)},")
    lines.append("            englishUnit())")
    lines.append("    {")
    lines.append("    }\n")
    for text in root.texts:
        lines.append(accessor_code(text, "    ", "(*this)"))
    lines.extend(slot_accessors(root.groups, "    "))
    lines.append("\nprotected:")
    lines.append("    Translations(TranslationMeta meta, const LanguageUnit& unit) : TranslationLookup(std::move(meta), unit) {}")
    lines.append("\nprivate:")
    lines.extend(slot_members(root.groups, "    "))
    lines.append("};\n")
    lines.append("}  // namespace wendaro\n")
    return "\n".join(lines)


class UnitWriter:
    """The constant tables of one language."""

    def __init__(self):
        self.pieces = []  # C++ initialisers of TextPiece
        self.items = []  # C++ initialisers of QStringView
        self.definitions = []

    def pattern(self, pieces, value_names):
        start = len(self.pieces)
        for kind, content in pieces:
            if kind == "literal":
                self.pieces.append("{%s, -1}" % cpp_string(content))
            else:
                self.pieces.append("{{}, %d}" % value_names.index(content))
        return "{kPieces + %d, %d, true}" % (start, len(pieces))

    def add(self, text, node):
        if text.kind in ("plain", "withValues"):
            definition = "{TextKind::%s, %s, {}, nullptr, 0}" % (text.kind, self.pattern(node, text.values))
        elif text.kind == "plural":
            forms = ", ".join(self.pattern(node[category], text.values) if category in node else "{}"
                              for category in PLURAL_CATEGORIES)
            definition = "{TextKind::plural, {}, {{%s}}, nullptr, 0}" % forms
        else:
            start = len(self.items)
            self.items.extend(cpp_string(item) for item in node)
            definition = "{TextKind::list, {}, {}, kItems + %d, %d}" % (start, len(node))
        self.definitions.append((text.identifier, definition))


def checked_node(text, node):
    """The parsed form of one language's text, or a TextError when it does not fit the English key."""
    if text.kind in ("plain", "withValues"):
        if not isinstance(node, str):
            raise TextError("expected a string")
        pieces = parse_pattern(node)
        unknown = [name for name in value_names_in_order(pieces) if name not in text.values]
        if unknown:
            raise TextError("unknown value {%s}" % unknown[0])
        return pieces
    if text.kind == "plural":
        if not is_plural(node):
            raise TextError("expected a plural object with an 'other' form")
        forms = {}
        for category, form in node.items():
            if not isinstance(form, str):
                raise TextError("form %s is not a string" % category)
            forms[category] = parse_pattern(form)
            unknown = [name for name in value_names_in_order(forms[category]) if name not in text.values]
            if unknown:
                raise TextError("unknown value {%s} in form %s" % (unknown[0], category))
        return forms
    if not isinstance(node, list) or not all(isinstance(item, str) for item in node):
        raise TextError("expected a list of strings")
    return node


def lookup(document, path):
    node = document
    for part in path:
        if not isinstance(node, dict) or part not in node:
            return None
        node = node[part]
    return node


def generate_unit(tag, raw, document, texts, is_english):
    writer = UnitWriter()
    for text in texts:
        node = lookup(document, text.path)
        if node is None:
            if not is_english:
                warn("%s.json: %s is missing; the English text answers" % (tag, ".".join(text.path)))
            continue
        try:
            writer.add(text, checked_node(text, node))
        except TextError as error:
            if is_english:
                raise
            warn("%s.json: %s: %s; the English text answers" % (tag, ".".join(text.path), error))
    defined = dict(writer.definitions)
    index = {identifier: position for position, (identifier, _) in enumerate(writer.definitions)}
    lines = [header_preamble(), '#include "translations/generated/text_ids.h"\n',
             "namespace wendaro {", "namespace {\n"]
    lines.append("constexpr TextPiece kPieces[] = {")
    lines.extend("    %s," % piece for piece in writer.pieces or ["{}"])
    lines.append("};\n")
    lines.append("constexpr QStringView kItems[] = {")
    lines.extend("    %s," % item for item in writer.items or ["{}"])
    lines.append("};\n")
    lines.append("constexpr TextDefinition kDefinitions[] = {")
    lines.extend("    %s,  // %s" % (definition, identifier) for identifier, definition in writer.definitions)
    if not writer.definitions:
        lines.append("    {},")
    lines.append("};\n")
    lines.append("// Indexed by TextId; null where the language leaves the text to English.")
    lines.append("constexpr const TextDefinition* kTexts[kTextCount] = {")
    for text in texts:
        if text.identifier in defined:
            lines.append("    &kDefinitions[%d]," % index[text.identifier])
        else:
            lines.append("    nullptr,  // %s" % text.identifier)
    lines.append("};\n")
    lines.append("// The asset file itself, byte for byte, for \"Edit translation\".")
    lines.append("constexpr char kSource[] =\n    %s;\n" % cpp_bytes(raw))
    lines.append("}  // namespace\n")
    lines.append("const LanguageUnit& %s()" % unit_symbol(tag))
    lines.append("{")
    lines.append("    static const LanguageUnit unit {AppLocale::%s, u\"%s\", kTexts,"
                 % (enum_value(tag), language_code(tag)))
    lines.append("        QByteArrayView(kSource, sizeof(kSource) - 1)};")
    lines.append("    return unit;")
    lines.append("}\n")
    lines.append("}  // namespace wendaro\n")
    return "\n".join(lines)


def generate_catalog(texts, tags):
    lines = [header_preamble(), '#include "translations/generated/text_ids.h"\n',
             "namespace wendaro {\n"]
    for tag in tags:
        lines.append("const LanguageUnit& %s();" % unit_symbol(tag))
    lines.append("\nnamespace {\n")
    lines.append("constexpr QStringView kValueNames[] = {")
    for text in texts:
        for name in text.values:
            lines.append("    u\"%s\"," % name)
    lines.append("    {},")
    lines.append("};\n")
    lines.append("constexpr TextInfo kTextInfos[kTextCount] = {")
    offset = 0
    for text in texts:
        lines.append("    {u\"%s\", TextKind::%s, kValueNames + %d, %d}," % (
            ".".join(text.path), text.kind, offset, len(text.values)))
        offset += len(text.values)
    lines.append("};\n")
    lines.append("}  // namespace\n")
    lines.append("const TextInfo& textInfo(TextId id)")
    lines.append("{")
    lines.append("    return kTextInfos[int(id)];")
    lines.append("}\n")
    lines.append("int textCount()")
    lines.append("{")
    lines.append("    return kTextCount;")
    lines.append("}\n")
    lines.append("const LanguageUnit& englishUnit()")
    lines.append("{")
    lines.append("    return %s();" % unit_symbol("en"))
    lines.append("}\n")
    lines.append("const LanguageUnit* compiledLanguageUnit(AppLocale locale)")
    lines.append("{")
    lines.append("    switch (locale) {")
    for tag in tags:
        lines.append("    case AppLocale::%s:" % enum_value(tag))
        lines.append("        return &%s();" % unit_symbol(tag))
    lines.append("    default:")
    lines.append("        return nullptr;")
    lines.append("    }")
    lines.append("}\n")
    lines.append("}  // namespace wendaro\n")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--locales", required=True)
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    locale_tags = read_locale_tags(args.locales)
    files = {os.path.splitext(os.path.basename(path))[0]: path for path in args.files}
    if "en" not in files:
        sys.exit("error: en.json is required")
    try:
        with open(files["en"], "rb") as source:
            english_raw = source.read()
        english = json.loads(english_raw.decode("utf-8"))
        root = Group([], english, 0)
        if not all(len(group.path) >= 1 for group in root.all_groups()):
            raise TextError("malformed tree")
    except (ValueError, TextError) as error:
        sys.exit("error: en.json: %s" % error)
    texts = root.all_texts()

    os.makedirs(args.output_dir, exist_ok=True)
    write_if_changed(os.path.join(args.output_dir, "text_ids.h"), generate_ids(root, texts))
    write_if_changed(os.path.join(args.output_dir, "translation_tree.h"), generate_tree(root))

    compiled = []
    for tag, path in sorted(files.items()):
        output = os.path.join(args.output_dir, "unit_%s.cpp" % tag.replace("-", "_"))
        if tag not in locale_tags:
            warn("%s.json names no interface language; it is left out" % tag)
            write_if_changed(output, header_preamble() + "// %s is not an interface language.\n" % tag)
            continue
        with open(path, "rb") as source:
            raw = source.read()
        try:
            document = english if tag == "en" else json.loads(raw.decode("utf-8"))
            if not isinstance(document, dict):
                raise ValueError("the top level is not an object")
        except ValueError as error:
            warn("%s.json is not valid JSON (%s); the language cannot be loaded" % (tag, error))
            write_if_changed(output, header_preamble() + "// %s.json could not be read.\n" % tag)
            continue
        write_if_changed(output, generate_unit(tag, raw, document, texts, tag == "en"))
        compiled.append(tag)
    write_if_changed(os.path.join(args.output_dir, "translation_catalog.cpp"), generate_catalog(texts, compiled))


if __name__ == "__main__":
    main()
