#pragma once

// The translate step's translator on Linux: Apertium (Debian's `apertium` and its pair
// packages) translates, libexttextcat recognises a text's dominant language. Here are the one
// table of the languages, which maps the steps' language codes to the names Apertium's modes and
// libexttextcat's fingerprints use (en ↔ eng, es ↔ spa, …), and the one table of the pairs Debian
// packages, each mode with the package that ships it.
//
// A pair is `installed` when a mode for it lies in Apertium's modes folder (what `apertium -l`
// lists), `supported` when only a Debian package has one, `unsupported` otherwise. A code finds
// its modes as written, then by its language alone, then by the language its own belongs to
// (Croatian's text through the Serbo-Croatian mode); no pair is ever chained through a third
// language.

#include "core/async/Cancellation.h"
#include "core/services/IntelligenceService.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby::Apertium {

// One language of the table.
struct Language {
    const char* code;              // as steps write it: "en", "pt", "sh"
    std::vector<const char*> in;   // the names Apertium's modes give it, a variant after "_"
    const char* broader = nullptr; // the language whose modes also read it ("hr" → "sh")
};
const std::vector<Language>& languages();

// One package of pairs and the modes it installs, both directions where it gives both.
struct Package {
    const char* name;               // "apertium-eng-spa"
    std::vector<const char*> modes; // "eng-spa", "spa-eng", "spa-eng_US"
};
const std::vector<Package>& packages();

// The code of one side of a mode ("spa" → "es", "pt_BR" → "pt-BR", "hbs_HR" → "hr",
// "cat_valencia" → "ca-valencia"); none for a name the table doesn't know.
std::optional<QString> codeOfName(const QString& name);
// The source and target codes of a mode ("es-pt_BR" → es, pt-BR); none for one the table can't
// read (a third part such as "-bytecode", a variant of variants).
std::optional<std::pair<QString, QString>> pairOfMode(const QString& mode);
// A step's code in the table's spelling: "_" as "-", the language in lower case (an Apertium
// name of it as its code: "eng" → "en"), a region in upper case, a script in title case.
QString normalised(const QString& code);
// The code of one of libexttextcat's names ("pt--utf8" → "pt", "zh-CN-utf8" → "zh-CN"); none
// for its "UNKNOWN" and "SHORT".
std::optional<QString> codeOfRecognised(const QString& name);

// The modes installed in a modes folder ("<data>/modes/*.mode").
QStringList installedModes(const QString& dataFolder);
// How the pair translates, given the installed modes: an installed mode first (the closest
// match for the target, then for the source), else the package of a packaged one.
Translate::Availability availability(const QString& source, const QString& target, const QStringList& installed);

// Apertium's data folder: $APERTIUM_DATADIR, else /usr/share/apertium, as `apertium` reads it.
QString dataFolder();
// The text through a mode of the data folder, untrimmed, with unknown words unmarked; the
// tool's failure as the process runner words it.
QCoro::Task<QString> translate(QString dataFolder, QString mode, QString text, CancelToken cancel = {});

// The fewest bytes of text libexttextcat is asked to place (the minimum of the library it comes
// from, libtextcat).
constexpr int shortestRecognised = 25;
// The dominant language of a text through libexttextcat's fingerprints; none when it can't be
// sure (a text shorter than shortestRecognised, one it can't place, or one it finds as likely
// in several languages) or they aren't installed.
std::optional<QString> recognise(const QString& text);

} // namespace merrowby::Apertium
