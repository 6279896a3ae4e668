// get_catalog: the catalogue this build ships, as its summary, whole, or one section (or some of
// its entries), with what this build lacks named under "not_in_this_build".

#include "app/agent/AgentTools_p.h"
#include "app/agent/MCPTools.h"
#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CatalogueSections.h"
#include "core/platform/Availability.h"

namespace merrowby {

namespace MCPTools {

namespace {

// The catalogue as the tool answers it: whole, and the summary of every section.
struct CatalogueAnswers {
    JSONValue whole;
    JSONValue summary;
};

std::optional<CatalogueAnswers> catalogueAnswers(const std::optional<QByteArray>& resource)
{
    const std::optional<JSONValue> catalogue = resource ? JSONValue::parse(*resource) : std::nullopt;
    if (!catalogue)
        return std::nullopt;
    return CatalogueAnswers{*catalogue, CatalogueSections::summary(*catalogue)};
}

ToolAnswer answerCatalog(const JSONValue& arguments, const std::optional<CatalogueAnswers>& catalogue)
{
    if (!catalogue)
        return {JSONValue({{QStringLiteral("error"), QStringLiteral("The catalogue is missing from this build")}}),
                true};

    if (auto section = arguments[QStringLiteral("section")].stringValue()) {
        auto [value, isError] = CatalogueSections::section(
            catalogue->whole, *section, AgentTools::stringElements(arguments.member(QStringLiteral("names"))));
        return {std::move(value), isError};
    }

    const bool full = arguments[QStringLiteral("full")].boolValue() == true;
    JSONObject answer{{QStringLiteral("schema"), Catalogue::schemaVersion()},
                      {QStringLiteral("not_in_this_build"), Availability::summary()},
                      {QStringLiteral("catalogue"), full ? catalogue->whole : catalogue->summary}};
    if (!full)
        answer.insert(QStringLiteral("more"), CatalogueSections::hint());
    return {JSONValue(std::move(answer)), false};
}

} // namespace

ToolAnswer getCatalog(const JSONValue& arguments)
{
    // The build's catalogue never changes while the program runs: read and summed up once.
    static const std::optional<CatalogueAnswers> catalogue = catalogueAnswers(AgentCatalogue::resource());
    return answerCatalog(arguments, catalogue);
}

ToolAnswer getCatalog(const JSONValue& arguments, const std::optional<QByteArray>& resource)
{
    return answerCatalog(arguments, catalogueAnswers(resource));
}
} // namespace MCPTools
} // namespace merrowby
