/*
 * Pins the catalogue's word lists, maps and limits against accidental change. The lists are
 * checked for size and repeats, then for the relations between them: derived lists are rebuilt
 * from their sources, and the keys of the option and platform maps are compared as sets with the
 * lists of kinds. Further tests run the environment name check and the closed ranges on values at
 * their edges. Expectations that follow the kind tables print KindPins::message, which tells
 * whoever adds a kind on purpose that the pin has to be updated.
 */
#include "core/catalogue/Catalogue.h"
#include "core/pipes/Formatters.h"
#include "tests/core/catalogue/KindPins.h"

#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>

namespace merrowby {

namespace {

// Drops the order of the keys, so that a map can be compared with a list whose order carries
// meaning of its own.
QSet<QString> keySet(const Catalogue::KeyLists& map)
{
    const QStringList keys = map.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// Repeats collapse in the set, which is how the count test finds a word listed twice: the set is
// then smaller than the list.
QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Joins the parts in the order given and keeps repeats, so an expected list built with it also
// checks the order of the derived one.
QStringList concat(std::initializer_list<QStringList> parts)
{
    QStringList out;
    for (const QStringList& part : parts)
        out += part;
    return out;
}

// One row of the count table. The list is held by reference, so building the table copies no list.
struct NamedList {
    const char* name;
    const QStringList& list;
    qsizetype count;
    bool ofKinds = false; // taken from the kind tables, so a new kind changes it
};

} // namespace

TEST(CatalogueLists, CountsAndNoRepeats)
{
    using namespace Catalogue;
    // Several counts depend on each other. With 13 hues, fillHues has 13 + 2 = 15 words, cardFills
    // 13 + 3 = 16 and labelFills 13 + 5 + 1 = 19, so one new hue changes all of them. In the same
    // way partKinds is 35 components plus 3 containers.
    const NamedList lists[] = {
        {"topLevelKeys", topLevelKeys(), 22},
        {"requiredTopLevelKeys", requiredTopLevelKeys(), 5},
        {"componentOrder", componentOrder(), 35, true},
        {"containers", containers(), 3, true},
        {"partKinds", partKinds(), 38, true},
        {"commonPartProps", commonPartProps(), 7},
        {"cardFills", cardFills(), 16},
        {"tones", tones(), 5},
        {"hues", hues(), 13},
        {"sizes", sizes(), 5},
        {"bigSizes", bigSizes(), 7},
        {"fillHues", fillHues(), 15},
        {"fillTexts", fillTexts(), 16},
        {"labelFills", labelFills(), 19},
        {"labelTexts", labelTexts(), 16},
        {"densities", densities(), 2},
        {"sourceKinds", sourceKinds(), 11, true},
        {"sourceKeys", sourceKeys(), 34, true},
        {"notInEach", notInEach(), 15, true},
        {"argTypes", argTypes(), 6},
        {"stepOrder", stepOrder(), 74, true},
        {"fieldTypes", fieldTypes(), 12},
        {"deniedBinaries", deniedBinaries(), 48},
        {"interpreters", interpreters(), 10},
        {"inlineCodeFlags", inlineCodeFlags(), 9},
        {"deniedEnv", deniedEnv(), 62},
        {"deniedEnvPrefixes", deniedEnvPrefixes(), 7},
        {"allowedEnv", allowedEnv(), 7},
        {"secretPrefixes", secretPrefixes(), 15},
        {"settingTypes", settingTypes(), 14},
        {"namedKeys", namedKeys(), 22},
        {"reservedRoots", reservedRoots(), 8},
        {"jobFields", jobFields(), 7},
        {"httpMethods", httpMethods(), 6},
    };
    for (const NamedList& entry : lists) {
        SCOPED_TRACE(entry.name);
        // The hint about adding a kind is printed only for rows marked ofKinds; for the others a
        // wrong count has nothing to do with the kind tables.
        EXPECT_EQ(entry.list.size(), entry.count) << (entry.ofKinds ? KindPins::message : "");
        EXPECT_EQ(asSet(entry.list).size(), entry.list.size()) << "a word is listed twice";
    }
}

TEST(CatalogueLists, PartKindsAreComponentsThenContainers)
{
    const QStringList& kinds = Catalogue::partKinds();
    // The 35 is the size of componentOrder, pinned in the count test too. A new component moves
    // the start of the containers, so both mid() calls change with it.
    EXPECT_EQ(kinds.mid(0, 35), Catalogue::componentOrder()) << KindPins::message;
    EXPECT_EQ(kinds.mid(35), (QStringList{"row", "column", "grid"})) << KindPins::message;
    EXPECT_EQ(kinds.first(), "text");
    EXPECT_EQ(Catalogue::componentOrder().last(), "canvas");
    // The order decides the drawn kind: icon before cell, markdown after text.
    EXPECT_LT(kinds.indexOf("icon"), kinds.indexOf("cell"));
    EXPECT_LT(kinds.indexOf("text"), kinds.indexOf("markdown"));
}

TEST(CatalogueLists, PartOptionMapsCoverTheirKinds)
{
    // Compared in both directions: a component without an entry in the map fails, and so does an
    // entry for an unknown component.
    EXPECT_EQ(keySet(Catalogue::components()), asSet(Catalogue::componentOrder()));
    EXPECT_EQ(keySet(Catalogue::containerProps()), asSet(Catalogue::containers()));
    // value() gives an empty list for a missing key as well, so the contains() check below is what
    // shows that divider is present and simply has no options.
    EXPECT_TRUE(Catalogue::components().value("divider").isEmpty());
    EXPECT_TRUE(Catalogue::components().value("spacer").isEmpty());
    EXPECT_TRUE(Catalogue::components().contains("divider"));
    EXPECT_EQ(Catalogue::components().value("tabs"), QStringList{"style"});
    EXPECT_EQ(Catalogue::components().value("message").size(), 14);
    EXPECT_EQ(Catalogue::components().value("field").size(), 17);
    EXPECT_EQ(Catalogue::containerProps().value("column"),
              (QStringList{"gap", "align", "justify", "style", "hue", "text_color"}));

    // Only one direction is checked, because a field type may have no styles at all, as text shows
    // below.
    for (const QString& type : Catalogue::fieldStyles().keys())
        EXPECT_TRUE(Catalogue::fieldTypes().contains(type)) << type.toStdString();
    EXPECT_EQ(Catalogue::fieldStyles().value("toggle"), (QStringList{"switch", "checkbox", "check"}));
    EXPECT_FALSE(Catalogue::fieldStyles().contains("text"));
}

TEST(CatalogueLists, CalendarPropViewsInOrder)
{
    const auto& pairs = Catalogue::calendarPropViews();
    // Has to stop the test on failure, since back() below needs at least one pair.
    ASSERT_EQ(pairs.size(), 9u);
    QStringList options;
    // An option listed here must also be an option of the calendar component, and its views must
    // be known calendar views. A renamed option or view therefore fails until both places agree.
    for (const auto& [option, views] : pairs) {
        options.append(option);
        EXPECT_TRUE(Catalogue::components().value("calendar").contains(option));
        for (const QString& view : views)
            EXPECT_TRUE(Catalogue::calendarViews().contains(view)) << view.toStdString();
    }
    EXPECT_EQ(options, (QStringList{"days", "limit", "hours", "work_week", "marks", "on_select", "quick",
                                    "select_label", "on_day"}));
    EXPECT_EQ(pairs.back().second, (QStringList{"month", "day", "week", "year"}));
}

TEST(CatalogueLists, DesignWordsAreThePipesOwnAndDerivedInOrder)
{
    // One list each, shared with the pipe library, not a copy.
    EXPECT_EQ(&Catalogue::tones(), &Formatters::tones());
    EXPECT_EQ(&Catalogue::hues(), &Formatters::hues());
    EXPECT_EQ(Catalogue::tones(), (QStringList{"good", "warn", "bad", "accent", "neutral"}));
    EXPECT_EQ(Catalogue::hues().first(), "red");
    EXPECT_EQ(Catalogue::hues().last(), "gray");

    const QStringList& hues = Catalogue::hues();
    EXPECT_EQ(Catalogue::fillHues(), concat({hues, {"black", "white"}}));
    EXPECT_EQ(Catalogue::cardFills(), concat({hues, {"black", "white", "accent"}}));
    // The order differs from fillHues: the three fixed words come before the hues, and white
    // stands before black.
    EXPECT_EQ(Catalogue::fillTexts(), concat({{"auto", "white", "black"}, hues}));
    EXPECT_EQ(Catalogue::labelTexts(), Catalogue::fillTexts());
    // Since the tones are part of this list, "accent" is a valid label fill, and the loop over the
    // lists without it leaves labelFills out.
    EXPECT_EQ(Catalogue::labelFills(), concat({hues, Catalogue::tones(), {"none"}}));
    EXPECT_EQ(Catalogue::bigSizes(), (QStringList{"xs", "s", "m", "l", "xl", "xxl", "fill"}));

    // accent is a card fill only.
    for (const QStringList* list : {&Catalogue::fillHues(), &Catalogue::fillTexts(), &Catalogue::labelTexts()})
        EXPECT_FALSE(list->contains("accent"));
}

TEST(CatalogueLists, StepMapsHaveExactlyTheStepKinds)
{
    // stepOrder is the reference here. A new step kind needs an entry in both steps() and
    // stepPlatforms(), even when its list of keys is empty, while notInEach only has to stay
    // within the known kinds.
    const QSet<QString> kinds = asSet(Catalogue::stepOrder());
    EXPECT_EQ(keySet(Catalogue::steps()), kinds);
    EXPECT_EQ(keySet(Catalogue::stepPlatforms()), kinds);
    EXPECT_EQ(keySet(Catalogue::sourcePlatforms()), asSet(Catalogue::sourceKinds()));
    for (const QString& kind : Catalogue::notInEach())
        EXPECT_TRUE(kinds.contains(kind)) << kind.toStdString();

    EXPECT_EQ(Catalogue::stepOrder().first(), "set") << KindPins::message;
    EXPECT_EQ(Catalogue::stepOrder().last(), "job.cancel") << KindPins::message;

    const auto& steps = Catalogue::steps();
    EXPECT_TRUE(steps.value("set").isEmpty());
    EXPECT_EQ(steps.value("cli"), steps.value("script"));
    EXPECT_EQ(steps.value("cli"), (QStringList{"args", "cwd", "env", "parse", "select", "timeout", "as"}));
    EXPECT_EQ(steps.value("each"), (QStringList{"do", "max", "as"}));
    EXPECT_EQ(steps.value("ask"), QStringList{"as"});
    // Adding a bool counts 1 for true. Of the 74 step kinds, 23 take no keys and 37 take only
    // "as", which leaves 14 with other keys, such as cli and each.
    qsizetype withoutKeys = 0, onlyAs = 0;
    for (const QStringList& keys : steps) {
        withoutKeys += keys.isEmpty();
        onlyAs += keys == QStringList{"as"};
    }
    EXPECT_EQ(withoutKeys, 23) << KindPins::message;
    EXPECT_EQ(onlyAs, 37) << KindPins::message;
}

TEST(CatalogueLists, StepAndSourcePlatforms)
{
    // Lists compare in order, so an entry written as ios before macos would match no branch below
    // and be reported as a failure.
    const QStringList both{"macos", "ios"};
    qsizetype macOnly = 0, phoneOnly = 0, everywhere = 0;
    QString withoutMac;
    // begin() and end() come from separate calls, which works only because stepPlatforms() gives
    // out the same map each time.
    for (auto it = Catalogue::stepPlatforms().begin(); it != Catalogue::stepPlatforms().end(); ++it) {
        if (it.value() == QStringList{"macos"})
            ++macOnly;
        else if (it.value() == both)
            ++everywhere;
        else if (it.value() == QStringList{"ios"})
            ++phoneOnly;
        else
            ADD_FAILURE() << it.key().toStdString();
        // Keeps the last match only. The name is still certain whatever the order of the map,
        // because phoneOnly is expected to be 1 and no other kind of entry may lack macos.
        if (!it.value().contains("macos"))
            withoutMac = it.key();
    }
    // The three counts add up to the size of stepOrder: 26 + 1 + 47 = 74. A new step changes that
    // size and one of these.
    EXPECT_EQ(macOnly, 26) << KindPins::message;
    EXPECT_EQ(phoneOnly, 1) << KindPins::message;
    EXPECT_EQ(everywhere, 47) << KindPins::message;
    EXPECT_EQ(withoutMac, "photos.pick");
    EXPECT_EQ(Catalogue::stepPlatforms().value("pop_out"), QStringList{"macos"});
    EXPECT_EQ(Catalogue::stepPlatforms().value("notify"), both);

    EXPECT_EQ(Catalogue::sourcePlatforms().value("clipboard"), QStringList{"macos"});
    EXPECT_EQ(Catalogue::sourcePlatforms().value("inbox"), both);
    EXPECT_EQ(Catalogue::platformNames().value("macos"), "Desktop");
    EXPECT_EQ(Catalogue::platformNames().value("ios"), "iPhone");
    EXPECT_EQ(keySet(Catalogue::viewKeys()), asSet(Catalogue::viewTypes()));
    EXPECT_EQ(keySet(Catalogue::settingTypeKeys()), asSet(Catalogue::settingTypes()));
    EXPECT_TRUE(Catalogue::settingTypeKeys().value("apps").isEmpty());
    EXPECT_EQ(Catalogue::settingTypeKeys().value("list"), (QStringList{"item", "min", "max"}));
}

TEST(CatalogueLists, CommandLineLists)
{
    // execFlags must cover exactly these nine programs, while the other two collections may name
    // only some of them. contains() with a set as its argument tests for a subset.
    const QSet<QString> programs{"git", "find", "tar", "rsync", "ssh", "scp", "sftp", "zip", "sqlite3"};
    EXPECT_EQ(keySet(Catalogue::execFlags()), programs);
    EXPECT_TRUE(programs.contains(keySet(Catalogue::execWords())));
    EXPECT_TRUE(programs.contains(Catalogue::combinedFlagBinaries()));
    EXPECT_EQ(Catalogue::combinedFlagBinaries().size(), 6);
    EXPECT_EQ(Catalogue::execFlags().value("git").size(), 9);
    EXPECT_EQ(Catalogue::execFlags().value("tar").size(), 7);
    EXPECT_EQ(Catalogue::execWords().value("ssh"), (QStringList{"proxycommand", "localcommand", "knownhostscommand"}));
    EXPECT_EQ(Catalogue::namedKeys().last(), "f12");
}

TEST(CatalogueEnv, DeniedAndAllowedReadTogether)
{
    struct Case {
        const char* name;
        bool denied;
    };
    // A name is compared in upper case, and an exact match in allowedEnv wins over a denied
    // prefix. GIT_AUTHOR_NAME is therefore let through, but GIT_AUTHOR_NAMES is not: the exception
    // covers whole names, so the GIT_ prefix still applies. An empty name matches nothing and is
    // not denied.
    const Case cases[] = {
        {"PATH", true},
        {"path", true}, // read in upper case
        {"Home", true},
        {"PIPEWIRE_REMOTE", true},
        {"LD_PRELOAD", true},
        {"ld_library_path", true},
        {"DYLD_INSERT_LIBRARIES", true},
        {"_JAVA_OPTIONS", true},
        {"JAVA_TOOL_OPTIONS", true},
        {"NPM_CONFIG_USERCONFIG", true},
        {"GIT_DIR", true},
        {"GIT_SSH", true},
        {"GIT_SSH_COMMAND", true},
        {"GIT_EXEC_PATH", true},
        {"GIT_ASKPASS", true},
        {"GIT_EDITOR", true},
        {"GIT_AUTHOR_NAME", false}, // allowed despite the GIT_ prefix
        {"GIT_AUTHOR_EMAIL", false},
        {"GIT_AUTHOR_DATE", false},
        {"GIT_COMMITTER_NAME", false},
        {"GIT_COMMITTER_EMAIL", false},
        {"GIT_COMMITTER_DATE", false},
        {"GIT_TERMINAL_PROMPT", false},
        {"git_author_name", false},
        {"GIT_AUTHOR_NAMES", true},
        {"LANG", false},
        {"TZ", false},
        {"MY_PATH", false}, // only whole names and leading prefixes count
        {"XLD_FOO", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Catalogue::isDeniedEnv(QString::fromUtf8(c.name)), c.denied) << c.name;

    // An exception has an effect only on a name that would otherwise be denied, and GIT_ is the
    // one prefix that has exceptions.
    for (const QString& name : Catalogue::allowedEnv()) {
        EXPECT_TRUE(name.startsWith("GIT_"));
        EXPECT_FALSE(Catalogue::isDeniedEnv(name)) << name.toStdString();
    }
    // Together with the loop above this keeps the two lists apart: a name on both would have to be
    // denied and not denied at once.
    for (const QString& name : Catalogue::deniedEnv())
        EXPECT_TRUE(Catalogue::isDeniedEnv(name)) << name.toStdString();
}

TEST(CatalogueLists, SecretPrefixesHaveTheirForms)
{
    // Sorts the prefixes into two forms, those ending in a separator and those of four capital
    // letters. The counts 14 and 1 add up to the 15 pinned in the count test, so a prefix of a
    // third form makes them fall short.
    qsizetype endingInSeparator = 0, capitals = 0;
    for (const QString& prefix : Catalogue::secretPrefixes()) {
        EXPECT_GE(prefix.size(), 4) << prefix.toStdString();
        EXPECT_LE(prefix.size(), 11) << prefix.toStdString();
        // The separator is tested first, so a prefix is counted once at most. "sk_live_" ends in
        // an underscore and counts here; "AKIA" has no separator and goes on to the test for
        // capitals.
        if (prefix.endsWith(u'_') || prefix.endsWith(u'-'))
            ++endingInSeparator;
        else if (prefix.size() == 4
                 && std::all_of(prefix.begin(), prefix.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; }))
            ++capitals;
    }
    EXPECT_EQ(endingInSeparator, 14);
    EXPECT_EQ(capitals, 1);
    // The order of kinds is fixed: payment keys first, the cloud key id before the AI keys.
    EXPECT_EQ(Catalogue::secretPrefixes().first(), "sk_live_");
    EXPECT_EQ(Catalogue::secretPrefixes().at(12), "AKIA");
}

TEST(CatalogueLists, LimitsAndRanges)
{
    EXPECT_EQ(Catalogue::maxAppBytes, 256 * 1024);
    EXPECT_EQ(Catalogue::maxScriptBytes, 32 * 1024);
    // The two depths are tied together: raising the container limit without the card limit fails
    // here.
    EXPECT_EQ(Catalogue::maxCardDepth, Catalogue::maxContainerDepth + 1);
    EXPECT_EQ(Catalogue::schemaVersion(), "merrowby/v0");

    struct Case {
        const char* name;
        Catalogue::ClosedRange range;
        qint64 value;
        bool inside;
    };
    // Both ends belong to a range, so the cases sit on an end and one step beyond it: 512 and 4096
    // are inside for the camera, 511 and 4097 outside.
    const Case cases[] = {
        {"camera 511", Catalogue::cameraPixelRange, 511, false},
        {"camera 512", Catalogue::cameraPixelRange, 512, true},
        {"camera 4096", Catalogue::cameraPixelRange, 4096, true},
        {"camera 4097", Catalogue::cameraPixelRange, 4097, false},
        {"video 0", Catalogue::videoSecondsRange, 0, false},
        {"video 1", Catalogue::videoSecondsRange, 1, true},
        {"video 600", Catalogue::videoSecondsRange, 600, true},
        {"video 601", Catalogue::videoSecondsRange, 601, false},
        {"photos 8192", Catalogue::photosPixelRange, 8192, true},
        {"photos 8193", Catalogue::photosPixelRange, 8193, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.range.contains(c.value), c.inside) << c.name;
    // Checked while compiling, so a default outside its range stops the build before a test runs.
    // This needs contains() and the constants to stay usable in constant expressions.
    static_assert(Catalogue::cameraPixelRange.contains(Catalogue::cameraDefaultPixels));
    static_assert(Catalogue::photosPixelRange.contains(Catalogue::photosDefaultPixels));
    static_assert(Catalogue::videoSecondsRange.contains(Catalogue::videoDefaultSeconds));
}
} // namespace merrowby
