#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <vector>

namespace merrowby {

namespace Catalogue {

const QSet<QString>& combinedFlagBinaries()
{
    static const QSet<QString> value{"rsync", "ssh", "scp", "sftp", "tar", "zip"};
    return value;
}

namespace {

// The places in a kind list of the keys an object carries, ascending; keys compared by NFC form.
// An object carries a few keys and the kind lists are long: its keys are looked up in the list's
// index.
KindPlaces carriedPlaces(const JSONObject& object, const WordIndex& kinds)
{
    KindPlaces carried;
    for (const JSONObject::Member& member : object) {
        // Nearly every key is ASCII, its own composed form: looked up as it stands, uncopied.
        qsizetype at = kinds.placeOf(member.key);
        if (at < 0 && !Unicode::isAscii(member.key))
            at = kinds.placeOf(Unicode::nfc(member.key));
        if (at >= 0)
            carried.push_back(int(at));
    }
    std::sort(carried.begin(), carried.end());
    carried.erase(std::unique(carried.begin(), carried.end()), carried.end());
    return carried;
}

// Each word of the list alone in a list: nearly every part and step names one kind, and a copy
// of one of these shares it instead of allocating a list of its own.
QList<QStringList> singlesOf(const QStringList& list)
{
    QList<QStringList> singles;
    for (const QString& word : list)
        singles.append(QStringList{word});
    return singles;
}

QStringList namesAt(const KindPlaces& places, const QStringList& list, const QList<QStringList>& singles)
{
    if (places.size() == 1)
        return singles[places.front()];
    QStringList found;
    for (const int at : places)
        found.append(list[at]);
    return found;
}

} // namespace

const WordIndex& partKindIndex()
{
    static const WordIndex index(partKinds());
    return index;
}

const WordIndex& stepKindIndex()
{
    static const WordIndex index(stepOrder());
    return index;
}

KindPlaces kindPlaces(const JSONObject& part)
{
    if (part.isEmpty())
        return {};
    // For each kind, in partKinds order, the kinds that take its key as an option of their own (an
    // avatar beside a message, an icon on a button), and whether a bool under its key is always
    // such an option.
    struct OptionOf {
        QStringList owners;
        bool whenBool = false;
    };
    static const std::vector<OptionOf> options = [] {
        std::vector<OptionOf> list;
        for (const QString& kind : partKinds()) {
            OptionOf option;
            for (const QString& owner : partKinds())
                if (PartKinds::find(owner)->props.contains(kind))
                    option.owners << owner;
            option.whenBool = PartKinds::find(kind)->boolIsOption;
            list.push_back(option);
        }
        return list;
    }();
    const auto owned = [&part](const QString& owner) { return part.contains(owner); };
    KindPlaces kept;
    for (const int at : carriedPlaces(part, partKindIndex())) {
        const OptionOf& option = options[size_t(at)];
        if (std::any_of(option.owners.begin(), option.owners.end(), owned)
            || (option.whenBool && part.value(partKinds()[at]).isBool()))
            continue;
        kept.push_back(at);
    }
    return kept;
}

QStringList kinds(const JSONObject& part)
{
    static const QList<QStringList> singles = singlesOf(partKinds());
    return namesAt(kindPlaces(part), partKinds(), singles);
}

KindPlaces stepKindPlaces(const JSONObject& step)
{
    return carriedPlaces(step, stepKindIndex());
}

QStringList stepKinds(const JSONObject& step)
{
    static const QList<QStringList> singles = singlesOf(stepOrder());
    return namesAt(stepKindPlaces(step), stepOrder(), singles);
}

std::optional<QString> stepKind(const JSONValue& step)
{
    const JSONObject* object = step.objectValue();
    if (!object)
        return std::nullopt;
    for (const JSONObject::Member& member : *object)
        if (stepKindIndex().contains(member.key))
            return member.key;
    return std::nullopt;
}

JSONArray tabChildren(const JSONObject& part)
{
    JSONArray children;
    const JSONValue* tabs = part.find(QStringLiteral("tabs"));
    if (!tabs || !tabs->isArray())
        return children;
    for (const JSONValue& tab : *tabs->arrayValue()) {
        const JSONValue* list = tab.member(QStringLiteral("children"));
        if (!list || !list->isArray())
            continue;
        const JSONArray& elements = *list->arrayValue();
        children.insert(children.end(), elements.begin(), elements.end());
    }
    return children;
}

namespace {

// Several one-letter flags run together behind one dash ("-vo"): every character after the
// dash is a letter and one of them is the flag's letter.
bool inLetterRun(const QString& argument, char32_t letter)
{
    bool seen = false;
    for (qsizetype i = 1; i < argument.size();) {
        const char32_t c = Unicode::codePointAt(argument, i);
        if (!Unicode::isAlphabetic(c))
            return false;
        seen = seen || c == letter;
        i += c > 0xFFFF ? 2 : 1;
    }
    return seen;
}

} // namespace

bool mentions(const QString& argument, const QString& entry, const QString& binary)
{
    if (!entry.startsWith(u'-'))
        return Unicode::toLower(argument).contains(Unicode::toLower(entry));

    if (argument == entry || argument.startsWith(entry + u'='))
        return true;
    // A short flag (a dash and one letter): its value may follow directly, and some programs
    // take run-together flags.
    const char32_t letter = entry.size() > 1 ? Unicode::codePointAt(entry, 1) : 0;
    const bool shortFlag = Unicode::isAlphabetic(letter) && entry.size() == (letter > 0xFFFF ? 3 : 2);
    if (shortFlag && argument.startsWith(u'-') && !argument.startsWith(u"--")) {
        if (argument.startsWith(entry))
            return true;
        if (combinedFlagBinaries().contains(Unicode::toLower(binary)))
            return inLetterRun(argument, letter);
    }
    return false;
}

std::optional<QString> execFlag(const QString& binary, const std::vector<std::optional<QString>>& args)
{
    const QString program = Unicode::toLower(binary);
    const QStringList entries = execFlags().value(program) + execWords().value(program);
    if (entries.isEmpty())
        return std::nullopt;
    // Arguments are the outer loop: the earliest argument that mentions anything decides.
    for (const std::optional<QString>& argument : args) {
        if (!argument)
            continue;
        for (const QString& entry : entries)
            if (mentions(*argument, entry, program))
                return entry;
    }
    return std::nullopt;
}

} // namespace Catalogue
} // namespace merrowby
