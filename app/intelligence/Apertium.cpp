/*
 * Finds which Apertium mode translates a pair of language codes, runs the tool in that mode, and
 * names the language of a text. Two constant tables hold the languages and the packaged modes;
 * mode names, step codes and recognised names are all brought to the first table's codes, so that
 * they compare as plain strings. availability widens each code into a short list, closest first,
 * and ranks the installed modes against both lists, then the packaged ones. The mode it gives for
 * an installed pair is the argument translate passes to the tool. recognise is the one function
 * that keeps a library handle, shared under a lock.
 */
#include "app/intelligence/Apertium.h"

#include "core/process/ProcessRunner.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <libexttextcat/textcat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace merrowby::Apertium {

// Built on first use and constant afterwards, so the row pointers byName and byCode return stay
// valid for the life of the process. Each code and each spelling stands in one row; a second row
// with the same one would never be found, since both lookups stop at the first match.
const std::vector<Language>& languages()
{
    // Every language of Debian's pairs. A code is the shortest one for the language (ISO 639-1
    // where it has one); libexttextcat names its fingerprints by the same codes.
    static const std::vector<Language> table{
        {"af", {"afr"}},       {"an", {"arg"}},          {"ast", {"ast"}},         {"be", {"bel"}},
        {"bg", {"bul"}},       {"br", {"br"}},           {"bs", {"hbs_BS"}, "sh"}, {"ca", {"cat", "ca"}},
        {"da", {"dan"}},       {"en", {"eng", "en"}},    {"eo", {"eo"}},           {"es", {"spa", "es"}},
        {"eu", {"eu"}},        {"fr", {"fra", "fr"}},    {"frp", {"frp"}},         {"gl", {"gl"}},
        {"hi", {"hin"}},       {"hr", {"hbs_HR"}, "sh"}, {"id", {"ind"}},          {"is", {"isl"}},
        {"it", {"ita"}},       {"mk", {"mkd"}},          {"ms", {"zlm"}},          {"nb", {"nob"}},
        {"nl", {"nld"}},       {"nn", {"nno"}},          {"oc", {"oci", "oc"}},    {"pl", {"pol"}},
        {"pt", {"por", "pt"}}, {"ro", {"ro"}},           {"ru", {"rus"}},          {"sc", {"srd"}},
        {"sh", {"hbs"}},       {"sl", {"slv"}},          {"sr", {"hbs_SR"}, "sh"}, {"sv", {"swe"}},
        {"szl", {"szl"}},      {"uk", {"ukr"}},          {"ur", {"urd"}},
    };
    return table;
}

const std::vector<Package>& packages()
{
    // Debian 12's pair packages (transitional names left out) and the modes of each that
    // translate plain text; their experimental and older modes are left out.
    static const std::vector<Package> table{
        {"apertium-afr-nld", {"afr-nld", "nld-afr"}},
        {"apertium-arg-cat", {"arg-cat", "cat-arg"}},
        {"apertium-bel-rus", {"bel-rus", "rus-bel"}},
        {"apertium-br-fr", {"br-fr"}},
        {"apertium-cat-ita", {"cat-ita", "ita-cat"}},
        {"apertium-cat-srd", {"cat-srd"}},
        {"apertium-dan-nor", {"dan-nno", "dan-nob", "nno-dan", "nob-dan"}},
        {"apertium-en-gl", {"en-gl", "gl-en"}},
        {"apertium-eng-cat", {"cat-eng", "cat-eng_US", "eng-cat", "eng-cat_valencia"}},
        {"apertium-eng-spa", {"eng-spa", "spa-eng", "spa-eng_US"}},
        {"apertium-eo-ca", {"ca-eo"}},
        {"apertium-eo-en", {"en-eo", "eo-en"}},
        {"apertium-eo-es", {"es-eo"}},
        {"apertium-eo-fr", {"fr-eo"}},
        {"apertium-es-gl", {"es-gl", "gl-es"}},
        {"apertium-es-pt", {"es-pt", "es-pt_BR", "pt-es"}},
        {"apertium-es-ro", {"ro-es"}},
        {"apertium-eu-en", {"eu-en"}},
        {"apertium-eu-es", {"eu-es"}},
        {"apertium-fr-es", {"es-fr", "fr-es"}},
        {"apertium-fra-cat", {"cat-fra", "fra-cat"}},
        {"apertium-fra-frp", {"fra-frp", "frp-fra"}},
        {"apertium-hbs-eng", {"eng-hbs", "eng-hbs_BS", "eng-hbs_HR", "eng-hbs_SR", "hbs-eng"}},
        {"apertium-hbs-mkd", {"hbs-mkd", "mkd-hbs_BS", "mkd-hbs_HR", "mkd-hbs_SR"}},
        {"apertium-hbs-slv", {"hbs-slv", "slv-hbs", "slv-hbs_BS", "slv-hbs_HR", "slv-hbs_SR"}},
        {"apertium-ind-zlm", {"ind-zlm", "zlm-ind"}},
        {"apertium-isl-eng", {"isl-eng"}},
        {"apertium-isl-swe", {"isl-swe", "swe-isl"}},
        {"apertium-mkd-bul", {"bul-mkd", "mkd-bul"}},
        {"apertium-mkd-eng", {"mkd-eng"}},
        {"apertium-nno-nob", {"nno-nob", "nob-nno"}},
        {"apertium-oc-ca", {"ca-oc", "oc-ca"}},
        {"apertium-oc-es", {"es-oc", "oc-es"}},
        {"apertium-oci-fra", {"fra-oci", "oci-fra"}},
        {"apertium-pol-szl", {"pol-szl", "szl-pol"}},
        {"apertium-por-cat", {"cat-por", "cat-por_BR", "por-cat"}},
        {"apertium-pt-gl", {"gl-pt", "pt-gl"}},
        {"apertium-rus-ukr", {"rus-ukr", "ukr-rus"}},
        {"apertium-spa-arg", {"arg-spa", "spa-arg"}},
        {"apertium-spa-ast", {"spa-ast"}},
        {"apertium-spa-cat", {"cat-spa", "spa-cat", "spa-cat_valencia"}},
        {"apertium-spa-ita", {"ita-spa", "spa-ita"}},
        {"apertium-srd-ita", {"ita-srd"}},
        {"apertium-swe-dan", {"dan-swe", "swe-dan"}},
        {"apertium-swe-nor", {"nno-swe", "nob-swe", "swe-nno", "swe-nob"}},
        {"apertium-urd-hin", {"hin-urd", "urd-hin"}},
    };
    return table;
}

namespace {

// An exact, case-sensitive match over every spelling of every row: "hbs_HR" finds the "hr" row,
// "hbs" the "sh" row, and "HBS" nothing.
const Language* byName(const QString& name)
{
    for (const Language& language : languages())
        for (const char* spelled : language.in)
            if (name == QLatin1String(spelled))
                return &language;
    return nullptr;
}

// Compares the bare language only, so a caller strips the region or script first, as searched
// does.
const Language* byCode(const QString& code)
{
    for (const Language& language : languages())
        if (code == QLatin1String(language.code))
            return &language;
    return nullptr;
}

// A subtag after the language in its usual case: a region upper, a script title, else lower.
QString subtag(const QString& part)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+$"));
    // Only letters count as a region or a script: "br" becomes "BR" and "LATN" becomes "Latn",
    // while "419" and "VALENCIA" fall through to lower case.
    if (part.size() == 2 && letters.match(part).hasMatch())
        return part.toUpper();
    if (part.size() == 4 && letters.match(part).hasMatch())
        return part.left(1).toUpper() + part.mid(1).toLower();
    return part.toLower();
}

// The codes a step's code finds modes under, closest first: as written, its language alone, the
// language its own belongs to.
QStringList searched(const QString& code)
{
    // "hr_hr" gives "hr-HR", "hr", "sh"; plain "en" gives "en" alone, as the check below keeps a
    // code from standing twice. The list holds three codes at most, which the ranking in closest
    // counts on.
    const QString written = normalised(code);
    QStringList codes{written};
    const QString language = written.section(u'-', 0, 0);
    if (!codes.contains(language))
        codes << language;
    // One step only: the broader language's own row isn't followed further. It comes last, so a
    // mode made for the language itself wins over the shared one.
    if (const Language* row = byCode(language); row && row->broader)
        codes << QString::fromLatin1(row->broader);
    return codes;
}

// A candidate mode with its distance from the codes asked for; the lower rank is the closer.
struct Found {
    QString mode;
    QString package; // empty: installed
    int rank = 0;
};

// The closest mode for the pair among the named ones: the target's match first, then the
// source's.
std::optional<Found> closest(const QStringList& sources, const QStringList& targets,
                             const std::vector<std::pair<QString, QString>>& modes)
{
    std::optional<Found> best;
    for (const auto& [mode, package] : modes) {
        const std::optional<std::pair<QString, QString>> pair = pairOfMode(mode);
        // A folder may hold modes whose names the table can't read; they are passed over, not
        // treated as errors.
        if (!pair)
            continue;
        const qsizetype source = sources.indexOf(pair->first);
        const qsizetype target = targets.indexOf(pair->second);
        // Both sides must be in the lists, and the lists only ever widen. "en" therefore doesn't
        // match "spa-eng_US", whose target is "en-US", though "en-US" does match "spa-eng".
        if (source < 0 || target < 0)
            continue;
        // Eight is more than either list can hold, so the target's place always outweighs the
        // source's. For "es-MX" to "pt-BR", "es-pt_BR" ranks 0 * 8 + 1 = 1 and "es-pt" ranks 1 * 8
        // + 1 = 9.
        const int rank = int(target * 8 + source);
        // Equal ranks mean the same pair of codes, as "en-es" and "eng-spa" are; the strict
        // comparison keeps the one listed first.
        if (!best || rank < best->rank)
            best = Found{mode, package, rank};
    }
    return best;
}

} // namespace

std::optional<QString> codeOfName(const QString& name)
{
    // The whole name goes first because some rows have an underscore in their spelling. Split at
    // once, "hbs_HR" would come out as "sh-HR" instead of "hr".
    if (const Language* row = byName(name))
        return QString::fromLatin1(row->code);
    const QStringList parts = name.split(u'_');
    if (parts.size() != 2)
        return std::nullopt;
    const Language* row = byName(parts[0]);
    static const QRegularExpression region(QStringLiteral("^[A-Z]{2}$"));
    static const QRegularExpression variant(QStringLiteral("^[a-z0-9]{5,8}$"));
    // A region is two capitals, a variant five to eight small letters or digits: "eng_US" gives
    // "en-US" and "cat_valencia" gives "ca-valencia". The part is kept as written, which is
    // already the case normalised gives it, so the two compare equal in closest.
    if (!row || !(region.match(parts[1]).hasMatch() || variant.match(parts[1]).hasMatch()))
        return std::nullopt;
    return QString::fromLatin1(row->code) + u'-' + parts[1];
}

std::optional<std::pair<QString, QString>> pairOfMode(const QString& mode)
{
    const QStringList sides = mode.split(u'-');
    // Exactly two sides: a third part marks a mode that isn't a plain pair, and a name without a
    // hyphen is no pair at all.
    if (sides.size() != 2)
        return std::nullopt;
    const std::optional<QString> source = codeOfName(sides[0]);
    const std::optional<QString> target = codeOfName(sides[1]);
    if (!source || !target)
        return std::nullopt;
    return std::pair(*source, *target);
}

QString normalised(const QString& code)
{
    // Splitting yields at least one part even for an empty code, so taking the first can't fail.
    // "ENG_us" becomes "en-US"; a language the table lacks keeps its lower-cased spelling, so
    // "zh-hant" becomes "zh-Hant".
    QStringList parts = code.split(QRegularExpression(QStringLiteral("[-_]")));
    QString language = parts.takeFirst().toLower();
    // An Apertium name of a language, such as "eng", is that language.
    if (const Language* row = byName(language); row && !QString::fromLatin1(row->in.front()).contains(u'_'))
        language = QString::fromLatin1(row->code);
    QString out = language;
    for (const QString& part : parts)
        out += u'-' + subtag(part);
    return out;
}

std::optional<QString> codeOfRecognised(const QString& name)
{
    QString rest = name;
    if (!rest.endsWith(QLatin1String("utf8")))
        return std::nullopt;
    // "pt--utf8" is now "pt--"; skipping empty parts turns that into "pt" alone. A bare "utf8"
    // leaves no parts and names no language.
    rest.chop(4);
    QStringList parts = rest.split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    QString code = parts.takeFirst().toLower();
    // A region or a script; words such as "cyrillic" name neither.
    for (const QString& part : parts)
        if (part.size() == 2 || part.size() == 4)
            code += u'-' + part;
    // Puts the result in the same spelling as a step's code, so it can be handed to availability
    // as a source.
    return normalised(code);
}

QStringList installedModes(const QString& dataFolder)
{
    QStringList modes;
    // A missing folder lists nothing, which reads as no installed modes. The order by name makes
    // the choice between two equally close modes the same every time.
    const QStringList files = QDir(QDir(dataFolder).filePath(QStringLiteral("modes")))
                                  .entryList({QStringLiteral("*.mode")}, QDir::Files | QDir::Readable, QDir::Name);
    // Drops the five characters of ".mode".
    for (const QString& file : files)
        modes << file.chopped(5);
    return modes;
}

Translate::Availability availability(const QString& source, const QString& target, const QStringList& installed)
{
    const QStringList sources = searched(source);
    const QStringList targets = searched(target);
    std::vector<std::pair<QString, QString>> here;
    // The empty package name marks the mode as installed.
    for (const QString& mode : installed)
        here.emplace_back(mode, QString());
    // Any installed match ends the search, even when a package has a closer one: with just "es-pt"
    // in the folder, "es" to "pt-BR" answers that mode and doesn't ask for "es-pt_BR".
    if (const std::optional<Found> found = closest(sources, targets, here))
        return {Translate::Availability::Status::Installed, found->mode, QString()};
    std::vector<std::pair<QString, QString>> packaged;
    for (const Package& package : packages())
        for (const char* mode : package.modes)
            packaged.emplace_back(QString::fromLatin1(mode), QString::fromLatin1(package.name));
    if (const std::optional<Found> found = closest(sources, targets, packaged))
        return {Translate::Availability::Status::Supported, QString(), found->package};
    return {};
}

QString dataFolder()
{
    // An empty variable counts the same as an unset one.
    const QString set = qEnvironmentVariable("APERTIUM_DATADIR");
    return set.isEmpty() ? QStringLiteral("/usr/share/apertium") : set;
}

QCoro::Task<QString> translate(QString dataFolder, QString mode, QString text, CancelToken cancel)
{
    // The text reaches the tool as a file of its own that lives only in memory.
    const int input = ::memfd_create("merrowby-translate", MFD_CLOEXEC);
    if (input < 0)
        throw ProcessFailure(QStringLiteral("Couldn't hand the text to apertium: ")
                             + QString::fromLocal8Bit(strerror(errno)));
    // Closes the descriptor on every way out, a throw included. It lives in the coroutine's frame,
    // so the file stays open while the tool runs.
    struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } const closed{input};
    const QByteArray bytes = text.toUtf8();
    // A write may take fewer bytes than offered, so the loop goes on from where the last one
    // stopped. An empty text skips it and the tool reads an empty file.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t step = ::write(input, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too; otherwise a write that makes no progress would loop
        // forever.
        if (step <= 0)
            throw ProcessFailure(QStringLiteral("Couldn't hand the text to apertium: ")
                                 + QString::fromLocal8Bit(strerror(errno)));
        written += step;
    }

    ProcessRequest request;
    request.executable = QStringLiteral("/usr/bin/apertium");
    // Unknown words as they are, without the marks that flag them.
    request.args = {QStringLiteral("-d"), dataFolder, QStringLiteral("-u"), mode, QStringLiteral("/dev/fd/3")};
    // The UTF-8 locale agrees with the bytes written above and with the decoding of the output
    // below.
    request.env = {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                   {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
                   {QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")},
                   {QStringLiteral("TMPDIR"), QDir::tempPath()},
                   {QStringLiteral("APERTIUM_TRANSFUSE"), QStringLiteral("no")}};
    request.timeout = 120;
    // This is the file the arguments name as /dev/fd/3, so the tool has to receive it under that
    // number. Opening that path on Linux starts at the beginning of the file, which is why nothing
    // rewinds it after the writes.
    request.fds = {input};
    const ProcessOutput output = co_await ProcessRunner::launch(std::move(request), std::move(cancel));
    if (output.status != 0)
        throw ProcessRunner::failure(output, QStringLiteral("apertium"));
    co_return QString::fromUtf8(output.out);
}

std::optional<QString> recognise(const QString& text)
{
    // A text without a letter is in no language, whatever the fingerprints make of its marks.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
        return std::nullopt;
    // Covers the loading and every classification: the handle is shared, and the answer it returns
    // sits in a buffer of its own that the next call overwrites. The answer is copied into a
    // QString before the lock goes.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    static void* const fingerprints = [] {
        void* made = special_textcat_Init("/usr/share/libexttextcat/fpdb.conf", "/usr/share/libexttextcat/");
        // Shorter texts are answered "SHORT": a word or two matches the fingerprints of many
        // languages, and the best of them is as often wrong as right ("ok" reads as Slovak).
        if (made)
            textcat_SetProperty(made, TCPROP_MINIMUM_DOCUMENT_SIZE, shortestRecognised);
        return made;
    }();
    // A failed load is remembered like a good one, so fingerprints installed later count only
    // after a restart.
    if (!fingerprints)
        return std::nullopt;
    // The minimum length is measured on these bytes, not on characters: 13 Cyrillic letters make
    // 26 bytes and pass the limit of 25.
    const QByteArray bytes = text.toUtf8();
    // "[pt--utf8]": the one language it is sure of; several when it can't choose between them,
    // "UNKNOWN" or "SHORT" when it can't tell at all.
    const QString answer = QString::fromUtf8(textcat_Classify(fingerprints, bytes.constData(), size_t(bytes.size())));
    // One bracketed name only: "[es--utf8][pt--utf8]" is an undecided answer and gives none.
    if (!answer.startsWith(u'[') || answer.count(u'[') != 1 || !answer.endsWith(u']'))
        return std::nullopt;
    return codeOfRecognised(answer.mid(1, answer.size() - 2));
}

} // namespace merrowby::Apertium
