/*
 * Turns the calendar page's HTML into a list of Noticia values with libxml2. The page is parsed
 * leniently into a tree, XPath finds the table and its rows, and each row's cells are then
 * recognised by their class names. Rows that lack a needed cell are skipped, while a missing table
 * gives no value at all. The node pointers passed between the helpers belong to the document, so
 * they are valid only while it lives.
 */
#include "modulos/CalendarPage.h"

#include "modulos/ReplaceAll.h"
#include "util/Text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <string>

namespace robo {

namespace {

struct DocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree
{
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectFree
{
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

using Doc = std::unique_ptr<xmlDoc, DocFree>;
using Context = std::unique_ptr<xmlXPathContext, ContextFree>;
using Object = std::unique_ptr<xmlXPathObject, ObjectFree>;

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

std::vector<xmlNode*> select(xmlXPathContext* context, const char* path, xmlNode* from)
{
    // Relative paths such as ".//tr" start from this node, so it has to be set before each
    // evaluation; the absolute path used for the table needs none.
    context->node = from;
    const Object result(xmlXPathEvalExpression(xml(path), context));
    std::vector<xmlNode*> nodes;
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            nodes.push_back(result->nodesetval->nodeTab[i]);
        }
    }
    return nodes;
}

std::string attribute(xmlNode* node, const char* name)
{
    // xmlGetProp returns a newly allocated copy, which must be released with xmlFree once it is in
    // the string.
    xmlChar* value = xmlGetProp(node, xml(name));
    if (!value) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string textOf(xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    if (!content) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

std::vector<std::string> classNames(xmlNode* cell)
{
    std::vector<std::string> names;
    std::string name;
    // The added space ends the last name, so no separate step is needed after the loop. Runs of
    // white space give no empty names.
    for (const char c : attribute(cell, "class") + ' ') {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (!name.empty()) {
                names.push_back(std::move(name));
                name.clear();
            }
        } else {
            name += c;
        }
    }
    return names;
}

// A one-word class matches any of the cell's class names; a class text of
// several words matches only the cell's names joined in their order.
bool hasClass(xmlNode* cell, std::string_view wanted)
{
    const std::vector<std::string> names = classNames(cell);
    if (wanted.find(' ') == std::string_view::npos) {
        return std::find(names.begin(), names.end(), wanted) != names.end();
    }
    // Joining with single spaces evens out the spacing: class="left   event" matches "left event",
    // but "event left" and "left event bold" do not.
    std::string joined;
    for (const std::string& name : names) {
        joined += (joined.empty() ? "" : " ") + name;
    }
    return joined == wanted;
}

xmlNode* firstOfClass(const std::vector<xmlNode*>& cells, std::string_view wanted)
{
    for (xmlNode* cell : cells) {
        if (hasClass(cell, wanted)) {
            return cell;
        }
    }
    return nullptr;
}

// Builds one event from a row's cells, or gives no value when the row is to be skipped. The time
// cell is accepted under either of two class texts. The "sentiment" cell only has to be present;
// its content is not read.
std::optional<Noticia> readRow(const std::vector<xmlNode*>& cells)
{
    xmlNode* event = firstOfClass(cells, "left event");
    if (!event) {
        return std::nullopt;
    }
    xmlNode* time = firstOfClass(cells, "first left time");
    if (!time) {
        time = firstOfClass(cells, "center time");
    }
    xmlNode* currency = firstOfClass(cells, "flagCur");
    if (!time || !currency || !firstOfClass(cells, "sentiment")) {
        return std::nullopt;
    }
    // Removes the literal text "&nbsp;" as well as a no-break space followed by a plain one, since
    // the parser has already decoded real entities into U+00A0.
    const std::string currencyText = replace_all(replace_all(textOf(currency), "&nbsp;", ""), "\u00A0 ", "");
    if (trim(currencyText).empty()) {
        return std::nullopt;
    }
    return Noticia(trim(textOf(time)), currencyText, trim(textOf(event)));
}

} // namespace

std::optional<std::vector<Noticia>> parse_calendar_page(std::string_view html)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    // The parser takes the length as an int, so a larger size must be turned away before the cast
    // below.
    if (html.empty() || html.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    // Recovery mode keeps a tree even from malformed HTML, and NONET stops the parser from
    // fetching anything over the network.
    const Doc doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    if (!doc) {
        return std::nullopt;
    }
    const Context context(xmlXPathNewContext(doc.get()));
    if (!context) {
        return std::nullopt;
    }
    // The parentheses make [1] pick the first match in the whole document; without them it would
    // apply separately under each parent.
    const std::vector<xmlNode*> tables = select(context.get(), "(//*[@id='ecEventsTable'])[1]", nullptr);
    if (tables.empty()) {
        return std::nullopt;
    }
    std::vector<Noticia> noticias;
    for (xmlNode* row : select(context.get(), ".//tr", tables.front())) {
        if (auto noticia = readRow(select(context.get(), ".//td", row))) {
            noticias.push_back(std::move(*noticia));
        }
    }
    return noticias;
}

} // namespace robo
