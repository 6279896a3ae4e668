// The readers beside other readers of the same documents: python3's tomllib for TOML values,
// PyYAML for the shape of YAML documents (it types scalars by YAML 1.1, so only the structure
// is compared), and the npm package yaml 2.x for YAML 1.2 typing, from the peers' packages
// (ctest's yaml_oracle entry sets MERROWBY_PEERS_DIR). Each comparison is skipped, saying why,
// when its reader is missing.

#include "core/formats/TOMLText.h"
#include "core/formats/YAMLText.h"
#include "tests/core/TestText.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The documents through a program that reads a JSON list of texts on its input and writes the
// JSON list of their readings; none when it can't run.
std::optional<JSONArray> readElsewhere(const QString& program, const QStringList& arguments,
                                       const QStringList& documents)
{
    // All documents go to one process in one list. The answers come back in the same order, which
    // lets the tests pair them by index.
    JSONArray texts;
    for (const QString& document : documents)
        texts.push_back(JSONValue(document));
    QProcess process;
    process.start(program, arguments);
    // A program that doesn't start gives nothing here; the callers' ASSERT on the result then
    // fails the test.
    if (!process.waitForStarted(10000))
        return std::nullopt;
    process.write(JSONValue(std::move(texts)).encoded(false));
    // The scripts read their input to its end before they answer. Left open, it would keep them
    // waiting until the 60 seconds ran out.
    process.closeWriteChannel();
    // One document that the other reader rejects ends its script with an error, and with it the
    // readings of all the others. Its error output is the only hint at which one it was.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    std::optional<JSONValue> read = JSONValue::parse(process.readAllStandardOutput());
    // Output that isn't JSON, or is JSON but no list, counts as no reading.
    if (!read || !read->isArray())
        return std::nullopt;
    return *read->arrayValue();
}

// Arrays and objects with their keys, every scalar as null.
JSONValue shape(const JSONValue& value)
{
    // Works down through the nesting: {"id": 1, "tags": ["a", "b"]} becomes {"id": null, "tags":
    // [null, null]}. Lengths stay, so a lost or extra element still shows.
    if (const JSONArray* elements = value.arrayValue()) {
        JSONArray shaped;
        for (const JSONValue& element : *elements)
            shaped.push_back(shape(element));
        return JSONValue(std::move(shaped));
    }
    if (const JSONObject* members = value.objectValue()) {
        JSONObject shaped;
        // Keys are kept as they are, so a key that is read differently still counts as a
        // difference.
        for (const auto& member : *members)
            shaped.insert(member.key, shape(member.value));
        return JSONValue(std::move(shaped));
    }
    // Text, numbers, booleans and null all end here and compare as equal.
    return JSONValue();
}

const QStringList& tomlDocuments()
{
    // Built once and shared by reference. A document added here must survive json.dumps on the
    // Python side, which can't write TOML's dates and times and would fail the whole batch. The
    // value of big is 2^53 + 1, the first whole number that a double can't hold.
    static const QStringList documents{
        QStringLiteral("title = \"Example\"\n[owner]\nname = \"Tom\"\n[database]\nports = [ 8000, 8001, 8002 ]\n"
                       "enabled = true\ntemp_targets = { cpu = 79.5, case = 72.0 }\n"),
        QStringLiteral(
            "[[fruits]]\nname = \"apple\"\n[fruits.physical]\ncolor = \"red\"\n[[fruits.varieties]]\n"
            "name = \"red delicious\"\n[[fruits]]\nname = \"banana\"\n[[fruits.varieties]]\nname = \"plantain\"\n"),
        QStringLiteral("a.b.c = 1\na.d = 'lit\\eral'\n\"quoted key\" = \"\\u00e9\\t\\\"\"\n"
                       "ml = \"\"\"\nRoses \\\n   are red\"\"\"\nlit = '''\nraw\\n\n'''\n"),
        QStringLiteral("hex = 0xDEAD_beef\noct = 0o755\nbin = 0b1101\nbig = 9_007_199_254_740_993\n"
                       "flt = -6.626e-34\nneg0 = -0.0\narr = [ [1, 2], [\"a\", 'b'], [], [{x = 1}] ]\n"),
        QStringLiteral("# comment\n\n  indented = 1 # after\n[ spaced . table ]\nk = [\n  1,\n  2, # two\n]\n"),
    };
    return documents;
}

const QStringList& yamlDocuments()
{
    // Two tests read these, so each document must be accepted by both PyYAML and the yaml package.
    // Some scalars differ by version: 12:30 is the number 750 in YAML 1.1 but text in 1.2, which
    // the shape test overlooks and the typing test checks.
    static const QStringList documents{
        QStringLiteral("name: demo\nversion: 3\nitems:\n  - id: 1\n    tags: [a, b]\n  - id: 2\n    tags: []\n"
                       "owner:\n  login: ann # note\n  admin: true\n"),
        QStringLiteral(
            "text: |\n  line one\n  line two\nfolded: >\n  one\n  two\n\n  three\nkept: |+\n  x\n\nstrip: |-\n  y\n"),
        QStringLiteral(
            "- - nested\n  - list\n- key: value\n  other: [1, {a: b}]\n-\n  deeper: 1\n- 'it''s'\n- \"tab\\tthere\"\n"),
        QStringLiteral("plain: this goes\n  on two lines\nnums: [0x1F, 0o17, 1e3, .5, -7, 007]\nnulls: [~, null, ]\n"
                       "bools: [true, False, TRUE]\ninf: [.inf, -.Inf, .nan]\ntime: 12:30\nurl: http://x.org/#a\n"),
        QStringLiteral("%YAML 1.2\n---\nkey:\n- at the key's column\n- second\nempty:\nquoted: \"one\n  two\"\n...\n"),
    };
    return documents;
}

} // namespace

TEST(FormatOracles, TOMLReadsAsTomllibReads)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed, so there is no tomllib to compare with";
    const std::optional<JSONArray> theirs = readElsewhere(
        python,
        {QStringLiteral("-c"), QStringLiteral("import json, sys, tomllib\n"
                                              "print(json.dumps([tomllib.loads(t) for t in json.load(sys.stdin)]))")},
        tomlDocuments());
    ASSERT_TRUE(theirs.has_value());
    // Guards the indexing below: each of our documents needs its counterpart.
    ASSERT_EQ(theirs->size(), size_t(tomlDocuments().size()));
    for (qsizetype i = 0; i < tomlDocuments().size(); ++i) {
        SCOPED_TRACE(tomlDocuments()[i].toStdString());
        const Result<JSONValue> ours = TOMLText::parse(tomlDocuments()[i]);
        ASSERT_TRUE(ours) << ours.error().toStdString();
        // Compares whole values, scalars included, since both sides follow the same TOML rules.
        EXPECT_EQ(*ours, (*theirs)[size_t(i)]);
    }
}

TEST(FormatOracles, YAMLHasPyYAMLsShape)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Tries the import in a process of its own, as python3 can be there without PyYAML. An empty
    // path ends the condition before anything is run.
    if (python.isEmpty() || QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import yaml")}) != 0)
        GTEST_SKIP() << "python3 with PyYAML (python3-yaml) is not installed, so there is no shape to compare with";
    // leaf() does in Python what shape() does here. It has to happen before json.dumps, because
    // safe_load may give dates, which JSON can't hold; str(k) is there because JSON keys are text.
    const std::optional<JSONArray> theirs =
        readElsewhere(python,
                      {QStringLiteral("-c"),
                       QStringLiteral("import json, sys, yaml\n"
                                      "def leaf(v):\n"
                                      "    if isinstance(v, dict): return {str(k): leaf(x) for k, x in v.items()}\n"
                                      "    if isinstance(v, list): return [leaf(x) for x in v]\n"
                                      "    return None\n"
                                      "print(json.dumps([leaf(yaml.safe_load(t)) for t in json.load(sys.stdin)]))")},
                      yamlDocuments());
    ASSERT_TRUE(theirs.has_value());
    for (qsizetype i = 0; i < yamlDocuments().size(); ++i) {
        SCOPED_TRACE(yamlDocuments()[i].toStdString());
        const Result<JSONValue> ours = YAMLText::parse(yamlDocuments()[i]);
        ASSERT_TRUE(ours) << ours.error().toStdString();
        // Their side is already reduced by leaf(), so shape() changes nothing in it; ours is the
        // side that needs it.
        EXPECT_EQ(shape(*ours), shape((*theirs)[size_t(i)]));
    }
}

TEST(FormatOracles, YAMLTypesAsTheYamlPackageTypes)
{
    // Only an unset or empty variable skips the test. Once it is set, a missing package or a
    // missing node is a failure, so a broken set-up can't pass for a skipped one.
    if (qEnvironmentVariableIsEmpty("MERROWBY_PEERS_DIR"))
        GTEST_SKIP() << "needs MERROWBY_PEERS_DIR (ctest's yaml_oracle entry)";
    // Absolute: node takes a relative name for a package of that name.
    const QString package =
        QDir(qEnvironmentVariable("MERROWBY_PEERS_DIR")).absoluteFilePath(QStringLiteral("node_modules/yaml"));
    // With -e there is no script file, so node hands the package's path, the first argument after
    // the script, over as process.argv[1].
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_TRUE(QDir(package).exists()) << package.toStdString()
                                        << " is missing: the peers' npm packages aren't installed";
    ASSERT_FALSE(node.isEmpty()) << "node is missing";
    // JSON has no infinities: JSON.stringify writes them as null, as the reader gives them.
    const std::optional<JSONArray> theirs =
        readElsewhere(node,
                      {QStringLiteral("-e"),
                       QStringLiteral("const YAML = require(process.argv[1]); let input = '';"
                                      "process.stdin.on('data', d => input += d).on('end', () =>"
                                      "  console.log(JSON.stringify(JSON.parse(input).map(t => YAML.parse(t)))));"),
                       package},
                      yamlDocuments());
    ASSERT_TRUE(theirs.has_value());
    for (qsizetype i = 0; i < yamlDocuments().size(); ++i) {
        SCOPED_TRACE(yamlDocuments()[i].toStdString());
        const Result<JSONValue> ours = YAMLText::parse(yamlDocuments()[i]);
        ASSERT_TRUE(ours) << ours.error().toStdString();
        // Types count here, unlike in the shape test: 0o17 must come out as the number 15, 007 as
        // 7 and 12:30 as text.
        EXPECT_EQ(*ours, (*theirs)[size_t(i)]);
    }
}

} // namespace merrowby
