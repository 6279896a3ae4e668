#include "core/agent/AgentGuide.h"
#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/catalogue/SourceKinds.h"
#include "core/catalogue/StepKinds.h"
#include "core/json/JSONValue.h"
#include "core/messaging/LoopbackProof.h"
#include "core/platform/Platforms.h"
#include "core/platform/SystemControls.h"
#include "core/services/WindowService.h"
#include "core/validate/Validator.h"
#include "tests/core/catalogue/VocabularyWords.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace merrowby {

namespace {

struct Heading {
    int level;
    QString text;
};

// The Markdown headings of a text, outside fenced code blocks.
std::vector<Heading> headings(const QString& text)
{
    std::vector<Heading> out;
    bool fenced = false;
    static const QRegularExpression heading(QStringLiteral("^(#{1,6}) (.+)$"));
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("```"))) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        const QRegularExpressionMatch match = heading.match(line);
        if (match.hasMatch())
            out.push_back({int(match.capturedLength(1)), match.captured(2)});
    }
    return out;
}

// The guide's prose with its fenced blocks left out, and its JSON blocks, each read as JSON or,
// when it is a run of members, as the object they make.
struct GuideText {
    QString prose;
    std::vector<JSONValue> examples;
};

GuideText guideText()
{
    static const QRegularExpression fence(QStringLiteral("```(\\w*)\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    GuideText text;
    text.prose = AgentGuide::body();
    for (const QRegularExpressionMatch& match : fence.globalMatch(AgentGuide::body())) {
        text.prose.replace(match.captured(0), QString());
        if (match.captured(1) != QStringLiteral("json"))
            continue;
        const QByteArray block = match.captured(2).toUtf8();
        std::optional<JSONValue> example = JSONValue::parse(block);
        if (!example)
            example = JSONValue::parse("{" + block + "}");
        EXPECT_TRUE(example) << block.toStdString();
        if (example)
            text.examples.push_back(*example);
    }
    return text;
}

// The code spans of a text.
QStringList codeSpans(const QString& text)
{
    static const QRegularExpression span(QStringLiteral("`([^`\\n]+)`"));
    QStringList spans;
    for (const QRegularExpressionMatch& match : span.globalMatch(text))
        spans << match.captured(1);
    return spans;
}

// The kinds the examples of agents' words name, and the objects in their step lists, sources
// and part trees that name none: a kind renamed or left out of the tables.
class ExampleKinds {
public:
    QSet<QString> named;
    QStringList nameless;

    // A snippet: a part, a step, or a document or some of its members. A part is looked for
    // first: some part options ("open", "refresh") are step kinds, no step key is a part kind.
    // Each object of a kind holds only keys of that kind.
    void snippet(const JSONValue& value, const QString& where)
    {
        const JSONObject* object = value.objectValue();
        if (!object)
            return;
        // A whole document ("schema") is walked member by member: its "icon" is no part.
        if (object->contains(QStringLiteral("schema")))
            return members(value, where);
        if (!Catalogue::kinds(*object).isEmpty())
            return part(value, where);
        if (!Catalogue::stepKinds(*object).isEmpty())
            return step(value, where);
        const qsizetype before = m_found;
        members(value, where);
        const QStringList keys = object->keys();
        const bool document = std::any_of(keys.begin(), keys.end(),
                                          [](const QString& key) { return Catalogue::topLevelKeys().contains(key); });
        if (m_found == before && !document)
            nameless << where + QStringLiteral(": names no step, part or source kind (keys ")
                            + keys.join(QStringLiteral(", ")) + u')';
    }

    void step(const JSONValue& value, const QString& where)
    {
        const JSONObject* object = value.objectValue();
        if (!object)
            return;
        found(Catalogue::stepKinds(*object), *object, where, "step");
        for (const QString& key : Platforms::nestedStepLists())
            if (const JSONArray* steps = object->value(key).arrayValue())
                for (const JSONValue& inner : *steps)
                    step(inner, where + u'.' + key);
    }

    void part(const JSONValue& value, const QString& where)
    {
        const JSONObject* object = value.objectValue();
        if (!object)
            return;
        found(Catalogue::kinds(*object), *object, where, "part");
        for (const QString& key : Catalogue::containers() + QStringList{QStringLiteral("children")})
            if (const JSONArray* children = object->value(key).arrayValue())
                for (const JSONValue& child : *children)
                    part(child, where + u'.' + key);
        for (const JSONValue& child : Catalogue::tabChildren(*object))
            part(child, where + QStringLiteral(".tabs"));
        for (const char* key : {"item", "leading", "trailing", "popover"})
            if (const JSONValue* child = object->find(QString::fromLatin1(key)); child && child->isObject())
                part(*child, where + u'.' + QString::fromLatin1(key));
    }

    void source(const JSONValue& value, const QString& where)
    {
        const JSONObject* object = value.objectValue();
        if (!object)
            return;
        QStringList kinds;
        for (const QString& kind : Catalogue::sourceKinds())
            if (object->contains(kind))
                kinds << kind;
        found(kinds, *object, where, "source");
    }

private:
    qsizetype m_found = 0;

    void found(const QStringList& kinds, const JSONObject& object, const QString& where, const char* what)
    {
        ++m_found;
        named.unite(QSet<QString>(kinds.begin(), kinds.end()));
        if (kinds.isEmpty())
            nameless << where + QStringLiteral(": a ") + QString::fromUtf8(what) + QStringLiteral(" of no kind (keys ")
                            + object.keys().join(QStringLiteral(", ")) + u')';
        if (kinds.size() != 1)
            return;
        // Its keys are keys of its kind: a key the tables lack is a word of no kind.
        const QStringList allowed = keysOf(kinds.front(), what);
        for (const QString& key : object.keys())
            if (!allowed.contains(key))
                nameless << where + QStringLiteral(": '") + key + QStringLiteral("' is no key of a ") + kinds.front()
                                + u' ' + QString::fromUtf8(what);
    }

    // The keys an object of the kind takes, its kind key among them, as the validator allows them.
    static QStringList keysOf(const QString& kind, const char* what)
    {
        if (what == std::string_view("step"))
            return QStringList{kind} + Catalogue::steps().value(kind);
        if (what == std::string_view("source"))
            return SourceKinds::find(kind)->allKeys();
        const bool container = Catalogue::containers().contains(kind);
        return QStringList{kind} + (container ? Catalogue::containerProps() : Catalogue::components()).value(kind)
               + Catalogue::commonPartProps();
    }

    // The members of a document or of some part of one, walked for steps, sources and parts.
    void members(const JSONValue& value, const QString& where)
    {
        if (const JSONArray* elements = value.arrayValue()) {
            for (const JSONValue& element : *elements)
                members(element, where);
            return;
        }
        const JSONObject* object = value.objectValue();
        if (!object)
            return;
        for (const JSONObject::Member& member : *object) {
            const QString at = where + u'.' + member.key;
            if (member.key == QStringLiteral("steps") && member.value.isArray())
                for (const JSONValue& inner : *member.value.arrayValue())
                    step(inner, at);
            else if (member.key == QStringLiteral("sources") && member.value.isObject())
                for (const JSONObject::Member& inner : *member.value.objectValue())
                    source(inner.value, at + u'.' + inner.key);
            else if (member.key == QStringLiteral("layout") || member.key == QStringLiteral("footer")
                     || (member.key == QStringLiteral("card") && member.value.isObject()))
                part(member.value, at);
            else
                members(member.value, at);
        }
    }
};

} // namespace

TEST(AgentGuide, FrontMatterIsFixed)
{
    const QStringList lines = AgentGuide::text().split(u'\n');
    ASSERT_GT(lines.size(), 6);
    EXPECT_EQ(lines[0], "---");
    EXPECT_EQ(lines[1], "name: build-merrowby-app");
    EXPECT_EQ(lines[2], "description: Build or change a Merrowby app (tray app, widget, monitor, small "
                        "tool, desktop action) with the merrowby MCP tools so that it fits every "
                        "surface (menu, tray and Dock status, pop-out, Dashboard, iPhone and its widget, "
                        "the desktop's actions) and works across the user's devices where it can.");
    EXPECT_EQ(lines[3], "---");
    EXPECT_EQ(lines[4], "");
    EXPECT_FALSE(AgentGuide::text().contains(u'\r'));
}

TEST(AgentGuide, BodyDropsTheFrontMatter)
{
    const QString body = AgentGuide::body();
    EXPECT_TRUE(body.startsWith("# Building a Merrowby app\n"));
    EXPECT_FALSE(body.contains("name: build-merrowby-app"));
    EXPECT_FALSE(body.endsWith(u'\n'));
    EXPECT_TRUE(AgentGuide::text().endsWith(body + u'\n') || AgentGuide::text().endsWith(body));

    struct Case {
        const char* name;
        const char* text;
        const char* body;
    };
    const Case cases[] = {
        {"no front matter", "# Title\n", "# Title\n"},
        {"never closes", "---\nname: x\n# Title\n", "---\nname: x\n# Title\n"},
        {"closed", "---\nname: x\n---\n\n# Title\nText\n\n", "# Title\nText"},
        {"line breaks of any kind trimmed, spaces kept", "---\na\n---\n\r\n  # T  \u2028\n", "  # T  "},
        {"the opening line does not close it", "---\n---\n# T\n", "---\n---\n# T\n"},
        {"empty body", "---\na\n---\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentGuide::body(QString::fromUtf8(c.text)), QString::fromUtf8(c.body)) << c.name;
}

TEST(AgentGuide, HeadingsInOrder)
{
    const std::vector<Heading> expected{
        {1, "Building a Merrowby app"},
        {2, "Workflow"},
        {2, "Surfaces: give every one a deliberate answer"},
        {3, "Rows and groups"},
        {3, "Files in: drop zones"},
        {3, "The clipboard"},
        {3, "Times, zones and lists people edit"},
        {3, "To-dos, notes and progress"},
        {3, "Batches and folders"},
        {3, "Calendar and Reminders"},
        {3, "On-device AI and translation"},
        {3, "Actions for the desktop: `expose`"},
        {3, "What the computer is doing: the `activity` source"},
        {3, "Tabs, swipes, menus, questions and detail cards"},
        {3, "Buttons, keypads and touch"},
        {2, "Devices: make it work across the user's devices where it can"},
        {3, "1. What runs where"},
        {3, "2. Pick the pattern"},
        {3, "3. What can't be multi-device, and how to say so"},
        {3, "4. Replays and `on_receive` hygiene"},
        {2, "Inputs: native controls with `field`"},
        {2, "Scan a code, find where I am (computer and iPhone)"},
        {2, "System controls (computer): sound, Wi-Fi, Bluetooth, network, power, usage"},
        {2, "Confirm with a fingerprint or password"},
        {2, "Permissions and safety (the validator enforces these)"},
        {2, "Before you call create_app"},
    };
    const std::vector<Heading> found = headings(AgentGuide::body());
    for (size_t i = 0; i < std::max(found.size(), expected.size()); ++i) {
        const Heading got = i < found.size() ? found[i] : Heading{0, QString()};
        const Heading want = i < expected.size() ? expected[i] : Heading{0, QString()};
        EXPECT_EQ(got.level, want.level) << i << ": " << got.text.toStdString();
        EXPECT_EQ(got.text.toStdString(), want.text.toStdString()) << i;
    }
}

TEST(AgentGuide, StatesTheSystemsNumbers)
{
    // Each fact the guide must keep stating, as a phrase it holds word for word.
    const char* facts[] = {
        "under 24 characters",
        "over 256 KB gets no widget",
        "\"mute\" gives \"Mute\"",
        "`$args.files`",
        "`int:1-5`",
        "`enum:a|b`",
        "deleted after 24 hours",
        "at most 25 MB",
        "30 days after no state value points at it",
        "4096 px on their long side",
        "at most 10 MB",
        "the last 20 sends (of the last 30 days)",
        "not end-to-end encrypted",
        "1024 to 65535, never 47311, at most 3 per app",
        "files can't be passed through `run_action`",
        "`GET /proof`",
        "`X-Merrowby-Nonce`",
        "`inbox-tokens.json`",
        "\"timeout\" up to 3600",
        "idle, running, done, failed, cancelled",
        "{ index, error }",
        "a clash gets \" 2\"",
        "at most 8 KB",
        "`ai_unavailable`",
        "`translate_unavailable`",
        "30-second steps",
        "from 2 to 30, 6 by default",
        "1 to 3 icon buttons",
        "two to five cards",
        "one sound and one speak a second per app",
        "half a second after typing stops",
        "`$ui.<name>`",
        "\"Not confirmed\"",
        "\"Merrowby blocked\"",
        "PKCE",
        "`sign_ins_missing`",
    };
    const QString body = AgentGuide::body();
    for (const char* fact : facts)
        EXPECT_TRUE(body.contains(QString::fromUtf8(fact))) << fact;
}

TEST(AgentGuide, WholeExamplesValidate)
{
    // Every example that is a whole document (it has a "schema") is one the validator accepts.
    static const QRegularExpression block(QStringLiteral("```json\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    int documents = 0;
    for (const QRegularExpressionMatch& match : block.globalMatch(AgentGuide::body())) {
        const std::optional<JSONValue> example = JSONValue::parse(match.captured(1).toUtf8());
        if (!example || !example->member(QStringLiteral("schema")))
            continue;
        ++documents;
        const ValidationResult result = Validator::check(*example, {});
        EXPECT_TRUE(result.ok) << result.json().encoded(true).toStdString();
    }
    EXPECT_GE(documents, 2);
}

// The toast the guide shows is a step the validator takes, Undo button and all, in an action
// of a small app that has the undo action it names.
TEST(AgentGuide, TheToastItShowsValidates)
{
    static const QRegularExpression span(QStringLiteral("\\*\\*Toasts:\\*\\* `([^`]+)`"));
    const QRegularExpressionMatch match = span.match(AgentGuide::body());
    ASSERT_TRUE(match.hasMatch());
    const std::optional<JSONValue> step = JSONValue::parse(match.captured(1).toUtf8());
    ASSERT_TRUE(step);
    ASSERT_TRUE(step->member(QStringLiteral("toast")));
    EXPECT_TRUE(ToastNote::from(*step->member(QStringLiteral("toast"))).undo);
    const JSONValue app{
        {"schema", "merrowby/v0"},
        {"app", "toast-guide"},
        {"name", "Toast"},
        {"permissions", JSONArray{}},
        {"state", JSONValue{{"items", JSONValue{{"type", "list"}}}}},
        {"cards", JSONArray{JSONValue{
                      {"id", "main"},
                      {"layout", JSONValue{{"button", "Go"}, {"on", "remove"}, {"args", JSONValue{{"id", "a"}}}}}}}},
        {"actions",
         JSONValue{
             {"remove", JSONValue{{"args", JSONValue{{"id", "text"}}}, {"steps", JSONArray{*step}}}},
             {"restore", JSONValue{{"args", JSONValue{{"id", "text"}}},
                                   {"steps", JSONArray{JSONValue{{"set", JSONValue{{"items", JSONArray{}}}}}}}}}}}};
    const ValidationResult result = Validator::check(app, {});
    EXPECT_TRUE(result.ok) << result.json().encoded(true).toStdString();
}

// The guide names no step, part or source kind that the kind tables lack: its dotted code spans
// are names of the vocabulary, the code spans it calls steps, parts or sources are kinds of
// those, and every step, part and source in its examples has a kind.
TEST(AgentGuide, NamesNoKindTheTablesLack)
{
    const GuideText text = guideText();
    for (const QString& span : codeSpans(text.prose)) {
        if (VocabularyWords::dotted().match(span).hasMatch()) {
            EXPECT_TRUE(VocabularyWords::knownDotted(span)) << span.toStdString();
        }
    }

    // "the `tree` part", "`activity` and `folder` sources": a source may also be named by the
    // system word it reads, and a step list by its key.
    static const QRegularExpression called(
        QStringLiteral("((?:`[^`\\n]+`(?:, | and | or |, and |, or ))*`[^`\\n]+`) (step|part|component|source)s?\\b"));
    const QStringList stepLists = Platforms::nestedStepLists();
    int calls = 0;
    for (const QRegularExpressionMatch& match : called.globalMatch(text.prose)) {
        const QString what = match.captured(2);
        for (const QString& name : codeSpans(match.captured(1))) {
            SCOPED_TRACE((name + u' ' + what).toStdString());
            ++calls;
            if (what == QStringLiteral("step"))
                EXPECT_TRUE(StepKinds::find(name) || stepLists.contains(name));
            else if (what == QStringLiteral("source"))
                EXPECT_TRUE(SourceKinds::find(name) || SystemControls::sources().contains(name));
            else
                EXPECT_TRUE(PartKinds::find(name));
        }
    }
    EXPECT_GT(calls, 20);

    ExampleKinds kinds;
    for (size_t i = 0; i < text.examples.size(); ++i)
        kinds.snippet(text.examples[i], QStringLiteral("example %1").arg(i + 1));
    for (const QString& nameless : kinds.nameless)
        ADD_FAILURE() << nameless.toStdString();
    EXPECT_GE(text.examples.size(), 10u);
}

TEST(AgentGuide, ProofLabelIsTheOneTheProofUses)
{
    // The guide names the label in a code span followed by the words "and a line feed".
    static const QRegularExpression stated(QStringLiteral("label `([^`]+)` followed by a line feed"));
    const QRegularExpressionMatch match = stated.match(AgentGuide::body());
    ASSERT_TRUE(match.hasMatch());
    const QString label = match.captured(1) + u'\n';
    const QString token(64, u'a');
    const QString nonce = LoopbackProof::newNonce();
    const QByteArray proof =
        QMessageAuthenticationCode::hash((label + nonce).toUtf8(), token.toUtf8(), QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(QString::fromLatin1(proof), LoopbackProof::proof(token, nonce));
}
} // namespace merrowby
