/*
 * Shows an app's files in a sidebar, the chosen one beside it and a bar of commands below. The
 * model holds the files and the chosen path and tells its observers after a real change; a click
 * on a row writes the choice back into it. The view parts read the model while they are built, so
 * a change shows once the body is built again. displayText decides for the content and the Copy
 * button alike whether a file counts as text.
 */
#include "core/shell/SourceView.h"

#include "core/cards/CardEnvironment.h"
#include "core/cards/Design.h"
#include "core/json/JSONSource.h"
#include "core/pictures/Pictures.h"
#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <QLocale>

namespace merrowby {

using view::Color;
using view::View;

namespace SourceWindow {

// The choice is kept as a path and looked up on each call, so it survives a new file list. The
// returned pointer goes into m_files and holds only until the next setFiles or dropFiles.
const File* Model::selectedFile() const
{
    for (const File& file : m_files)
        if (file.path == m_selected)
            return &file;
    return nullptr;
}

void Model::setFiles(std::vector<File> files)
{
    // Compares paths, bytes and the changed marks, so a file whose mark alone flips still counts
    // as a change.
    if (files == m_files)
        return;
    // The choice is left alone. When the new list lacks its path, selectedFile gives null until
    // such a file comes back or another is chosen.
    m_files = std::move(files);
    m_observers.notify();
}

void Model::setSelected(const QString& path)
{
    // The path isn't checked against the files, so a choice may be made before they are set.
    if (path.isEmpty() || path == m_selected)
        return;
    m_selected = path;
    m_observers.notify();
}

void Model::dropFiles()
{
    // A second call finds the list empty and doesn't notify again.
    if (m_files.empty())
        return;
    // Let go of the memory too, not only the elements.
    std::vector<File>().swap(m_files);
    m_observers.notify();
}

} // namespace SourceWindow

namespace {

bool isJSONPath(const QString& path)
{
    // The match is case-sensitive: "data.json" is laid out and coloured, "DATA.JSON" is shown as
    // plain text.
    return path.endsWith(QLatin1String(".json"));
}

view::Font codeFont()
{
    view::Font font = view::Font::system(SourceView::codeSize);
    font.monospaced = true;
    return font;
}

// A token without a kind gets no colour of its own, which is different from punctuation: that
// leaves the switch and takes the secondary colour.
std::optional<Color> colourOf(const std::optional<JSONSource::Kind>& kind)
{
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case JSONSource::Kind::Key:
        return Color::hue(view::Hue::Blue);
    case JSONSource::Kind::String:
        return Color::hue(view::Hue::Green);
    case JSONSource::Kind::Number:
    case JSONSource::Kind::Keyword:
        return Color::hue(view::Hue::Orange);
    case JSONSource::Kind::Punctuation:
        break;
    }
    return Color::secondary();
}

} // namespace

std::optional<QString> SourceView::displayText(const SourceWindow::File& file)
{
    // When the layout fails, control falls through to the plain decoding, so a broken ".json" file
    // can still be read as it is.
    if (isJSONPath(file.path))
        if (std::optional<QString> pretty = JSONSource::pretty(file.data))
            return pretty;
    // None from here is what sends content() on to the picture and the size, and what disables
    // Copy.
    return Unicode::fromUtf8(file.data);
}

std::vector<view::TextRun> SourceView::highlighted(const QString& text, const QString& path)
{
    // Counted as UTF-8 without making it: a unit below 0x80 is one byte, below 0x800 two, a
    // surrogate half two (four a pair), any other three.
    qsizetype bytes = 0;
    // For example "aé€" counts 1 + 2 + 3 = 6, and a character outside the basic plane counts 2 + 2
    // = 4.
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
    // The count is of the text passed in, which for laid-out JSON can differ from the file's size.
    // The limit itself is already too long: 199999 bytes are coloured, 200000 are one plain run.
    if (!isJSONPath(path) || bytes >= longestColoured)
        return {view::run(text)};
    std::vector<view::TextRun> runs;
    for (const JSONSource::Token& token : JSONSource::tokens(text)) {
        view::TextRun run = view::run(token.text);
        run.color = colourOf(token.kind);
        runs.push_back(std::move(run));
    }
    return runs;
}

// Works the text out anew from the model on each call, so a click copies the file chosen at that
// moment. No model, no chosen file and bytes that aren't text all give the empty string.
QString SourceView::copiedText() const
{
    const SourceWindow::File* file = model ? model->selectedFile() : nullptr;
    const std::optional<QString> text = file ? displayText(*file) : std::nullopt;
    return text.value_or(QString());
}

QString SourceView::rowID(const QString& path)
{
    return QStringLiteral("source.file.") + path;
}

View SourceView::sidebar() const
{
    std::vector<View> rows;
    // Both branches below are const lvalues of one type, so the loop walks the model's own list. A
    // temporary empty vector here would make the conditional copy every file's bytes.
    static const std::vector<SourceWindow::File> none;
    const QString chosen = model ? model->selected() : QString();
    for (const SourceWindow::File& file : model ? model->files() : none) {
        const bool selected = file.path == chosen;
        // The click handler takes the model pointer and the path by value, because `file` is only
        // a reference into the list. The model must outlive the built view. It can't be null here,
        // as a null model gives no rows.
        SourceWindow::Model* shared = model;
        const QString path = file.path;
        const View label =
            view::text(file.path)
                .font(codeFont())
                .lineLimit(1)
                .foreground(file.changed ? Color::hue(view::Hue::Orange) : Color::primary())
                .padding(view::EdgesHorizontal, 8)
                .padding(view::EdgesVertical, 4)
                .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading})
                .background(view::roundedRectangle(5).fill(selected ? Color::accent().opacity(0.22) : Color::clear()));
        // The state isn't told by colour alone: a changed file's help says so in place of its
        // path, and the chosen row has a spoken value.
        rows.push_back(view::button(label, [shared, path] { shared->setSelected(path); })
                           .buttonStyle(view::ButtonStyle::plain())
                           .help(file.changed ? changedText : file.path)
                           .accessibilityLabel(file.path)
                           .accessibilityValue(selected ? QStringLiteral("selected") : QString())
                           .id(rowID(file.path)));
    }
    return view::scroll(view::vstack(view::HAlign::Leading, 1, std::move(rows)).padding(8))
        .frame(
            view::Frame{.width = sidebarWidth, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading})
        .background(Color::primary().opacity(0.035));
}

View SourceView::content() const
{
    const SourceWindow::File* file = model ? model->selectedFile() : nullptr;
    // The empty area still fills the space, which keeps the bar at the bottom when nothing is
    // chosen.
    if (!file)
        return view::spacer().frame(view::Frame{.maxWidth = view::infinity, .maxHeight = view::infinity});
    // Text is tried before pictures, so a picture format that is itself text, such as SVG, shows
    // its source.
    if (const std::optional<QString> text = displayText(*file))
        return view::scroll(view::richText(highlighted(*text, file->path))
                                .font(codeFont())
                                .textSelection(true)
                                .frame(view::Frame{.maxWidth = view::infinity,
                                                   .maxHeight = view::infinity,
                                                   .alignment = view::Alignment::topLeading})
                                .padding(12),
                            true, true, true)
            .id(QStringLiteral("source.text"));
    // Reached only for bytes that aren't text. The picture joins the column when it decodes, at no
    // more than 2 * 240 = 480 pixels a side; the size line follows in either case.
    std::vector<View> column;
    // Decoded at twice its largest side, for a screen of two pixels a point.
    if (std::optional<RemoteImages::Picture> picture = Pictures::decode(file->data, int(2 * pictureSide)))
        column.push_back(
            view::image(view::Image{.resizable = true,
                                    .contentMode = view::ContentMode::Fit,
                                    .picture = std::make_shared<const RemoteImages::Picture>(std::move(*picture))})
                .frame(view::Frame{.maxWidth = pictureSide, .maxHeight = pictureSide})
                .id(QStringLiteral("source.picture")));
    column.push_back(view::text(Formatters::fileSize(file->data.size(), QLocale()))
                         .font(Design::scaled(view::TextStyle::Caption))
                         .foreground(Color::secondary()));
    return view::vstack(view::HAlign::Center, 8, std::move(column))
        .frame(view::Frame{.maxWidth = view::infinity, .maxHeight = view::infinity});
}

View SourceView::bottomBar() const
{
    const SourceWindow::File* file = model ? model->selectedFile() : nullptr;
    std::vector<View> items;
    if (file && file->changed)
        items.push_back(view::text(changedText)
                            .font(Design::scaled(view::TextStyle::Caption))
                            .foreground(Color::hue(view::Hue::Orange)));
    // Pushes the buttons to the trailing end, whether or not the changed notice stands before it.
    items.push_back(view::spacer());
    if (showInFolder)
        items.push_back(view::button(showInFolderTitle, showInFolder).id(QStringLiteral("source.showInFolder")));
    // Only whether there is text is kept here. The text itself is made again on a click, by
    // copiedText.
    const bool copies = file && displayText(*file).has_value();
    // A copy of the struct goes into the builder and the click handler, which may run after this
    // one is gone. The copy points at the same model.
    const SourceView self = *this;
    // The clipboard writer can be read only through a build scope, so this button is a built view
    // of its own.
    items.push_back(view::build([self, copies](view::BuildScope& scope) {
        const auto* copy = scope.environment().value<CardEnvironment::CopyText>(CardEnvironment::copyText);
        const CardEnvironment::CopyText writer = copy ? *copy : CardEnvironment::CopyText();
        return view::button(copyTitle,
                            [self, writer] {
                                // Calling an empty std::function throws, so the handler checks the
                                // writer itself besides the button being disabled.
                                if (writer)
                                    writer(self.copiedText(), false);
                            })
            .disabled(!copies || !writer)
            .id(QStringLiteral("source.copy"));
    }));
    return view::hstack(view::VAlign::Center, 8, std::move(items)).padding(10);
}

View SourceView::body() const
{
    return view::hstack(view::VAlign::Top, 0,
                        {sidebar(), view::divider(),
                         view::vstack(view::HAlign::Leading, 0, {content(), view::divider(), bottomBar()})
                             .frame(view::Frame{.maxWidth = view::infinity, .maxHeight = view::infinity})})
        .frame(view::Frame{
            .minWidth = minWidth, .maxWidth = view::infinity, .minHeight = minHeight, .maxHeight = view::infinity})
        .id(QStringLiteral("source.root"));
}

} // namespace merrowby
