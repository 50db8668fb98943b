// The XML reports of a run: JUnit XML and the HTML page, both through libxml2. The JSON stream
// and the summary are in ResultStream.cpp.
#include "Reports.h"

#include "base/Utf8.h"

#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace plomik::suite {

namespace {

// Deleters for the std::unique_ptr members and locals below: libxml2's objects must go back
// through its own free functions, never through delete. std::unique_ptr skips the deleter for a
// null pointer, so none of these has to test for it.
struct WriterFree {
    void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
};
struct BufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
// For text that libxml2 allocates and hands to the caller, as the dump of the HTML page does.
struct CharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Borrows the string's bytes without copying, so the pointer is good only while the string lives.
// In X(Utf8(value)) the temporary lasts to the end of the full expression, which covers the
// libxml2 call; the result must not be stored for later.
const xmlChar* X(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}
const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Three decimals for both seconds and bar widths: 1.5 gives "1.500" and 0.0004 gives "0.000".
std::string Fixed(double seconds) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(3) << seconds;
    return out.str();
}

// Text fit for XML: bytes that are not UTF-8 (the texts come from servers too) become U+FFFD, and
// so do control characters that XML 1.0 has no place for.
std::string Utf8(std::string_view text) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string clean;
    clean.reserve(text.size());
    while (!text.empty()) {
        // A length of 0 is taken to mean that no valid sequence starts here.
        const std::size_t length = base::Utf8SequenceLength(text);
        const char c = text.front();
        // Tab, line feed and carriage return are the control characters below 0x20 that XML 1.0
        // allows. NUL is replaced here as well, which matters because X passes C strings on and
        // the text would otherwise end at that byte.
        if (length == 0 || (length == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\t' &&
                            c != '\n' && c != '\r'))
            clean.append(kReplacement);
        else
            clean.append(text.substr(0, length));
        // A bad byte is dropped alone, so the loop moves on each time and the next byte gets its
        // own chance to start a sequence. The bytes 'a', FF, 01, 'b' become 'a', two U+FFFD and
        // 'b'.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return clean;
}

// One line for each mismatch, in the order they were found; an empty string when there are none.
std::string FailureText(const CaseResult& result) {
    std::string text;
    for (const Mismatch& mismatch : result.mismatches)
        text += mismatch.what + ": očekáváno " + mismatch.expected + ", přišlo " + mismatch.actual +
                "\n";
    return text;
}

// Builds an XML document in memory, strictly front to back. Attributes must follow their Start
// before any text or child element, since libxml2 can add them only while the start tag is open.
// Each Start needs its End, and Finish comes last, once. A step that libxml2 refuses throws, so a
// broken report is never returned.
class Writer {
public:
    Writer() : buffer_(xmlBufferCreate()) {
        if (!buffer_)
            throw std::bad_alloc();
        // The 0 turns compression off. If this fails, the buffer is already a complete member and
        // is freed when the constructor throws.
        writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
        if (!writer_)
            throw std::bad_alloc();
        xmlTextWriterSetIndent(writer_.get(), 1);
        Check(xmlTextWriterStartDocument(writer_.get(), "1.0", "UTF-8", nullptr));
    }
    void Start(const char* name) { Check(xmlTextWriterStartElement(writer_.get(), X(name))); }
    void End() { Check(xmlTextWriterEndElement(writer_.get())); }
    void Attribute(const char* name, const std::string& value) {
        Check(xmlTextWriterWriteAttribute(writer_.get(), X(name), X(Utf8(value))));
    }
    void Text(const std::string& text) {
        Check(xmlTextWriterWriteString(writer_.get(), X(Utf8(text))));
    }
    // Ends the document and copies the text out of the buffer. The writer is gone afterwards, so
    // nothing more can be added.
    std::string Finish() {
        Check(xmlTextWriterEndDocument(writer_.get()));
        // Freed before the buffer is read: the writer has an output buffer of its own, and closing
        // it pushes what is left into buffer_.
        writer_.reset();
        return {reinterpret_cast<const char*>(xmlBufferContent(buffer_.get())),
                static_cast<std::size_t>(xmlBufferLength(buffer_.get()))};
    }

private:
    // The writer's functions return the number of bytes written or -1, so 0 is no failure.
    static void Check(int status) {
        if (status < 0)
            throw std::runtime_error("zprávu JUnit nelze sestavit");
    }
    // Declared before writer_ so that it is destroyed after it: the writer may still flush into
    // this buffer while it is being freed.
    std::unique_ptr<xmlBuffer, BufferFree> buffer_;
    std::unique_ptr<xmlTextWriter, WriterFree> writer_;
};

// The suites in the order of their first case.
std::vector<std::pair<std::string, std::vector<const CaseResult*>>>
BySuite(const std::vector<CaseResult>& results) {
    // A vector of pairs rather than a map, which would sort the suites by name. Cases of suites a,
    // b, a give a with the first and third case, then b with the second. The pointers lead into
    // the caller's results, which must outlive the groups and stay unchanged.
    std::vector<std::pair<std::string, std::vector<const CaseResult*>>> suites;
    for (const CaseResult& result : results) {
        auto found = std::find_if(suites.begin(), suites.end(),
                                  [&](const auto& suite) { return suite.first == result.suite; });
        if (found == suites.end())
            found = suites.insert(suites.end(), {result.suite, {}});
        found->second.push_back(&result);
    }
    return suites;
}

// HTML through libxml2's tree, so every text is escaped by the library.
class Html {
public:
    Html() : doc_(htmlNewDocNoDtD(nullptr, nullptr)) {
        if (!doc_)
            throw std::bad_alloc();
    }
    // Must come first, as the other nodes hang below this one. The document owns the whole tree,
    // so the node pointers are never freed by hand and die with the page.
    xmlNode* Root(const char* name) {
        xmlNode* node = xmlNewDocNode(doc_.get(), nullptr, X(name), nullptr);
        xmlDocSetRootElement(doc_.get(), node);
        return node;
    }
    static xmlNode* Add(xmlNode* parent, const char* name, const std::string& text = {},
                        const char* cssClass = nullptr) {
        // Created without content on purpose: xmlNewChild reads its content argument as markup
        // with entity references, so a bare "&" would go wrong there. xmlNodeAddContent takes raw
        // text.
        xmlNode* node = xmlNewChild(parent, nullptr, X(name), nullptr);
        if (!text.empty())
            xmlNodeAddContent(node, X(Utf8(text)));
        if (cssClass != nullptr)
            xmlNewProp(node, X("class"), X(cssClass));
        return node;
    }
    // Adds an attribute without looking for one of the same name, so set each name once per node,
    // and not "class" on a node that Add already gave one.
    static void Set(xmlNode* node, const char* name, const std::string& value) {
        xmlNewProp(node, X(name), X(Utf8(value)));
    }
    std::string Dump() {
        xmlChar* raw = nullptr;
        int size = 0;
        // libxml2 allocates the text and leaves raw null when it fails. The unique_ptr takes it
        // over at once, so it is freed even if building the string throws.
        htmlDocDumpMemoryFormat(doc_.get(), &raw, &size, 1);
        const std::unique_ptr<xmlChar, CharFree> text(raw);
        if (!text)
            throw std::runtime_error("stránku HTML nelze sestavit");
        // The document was made without a DTD, so the doctype is put in front by hand.
        return "<!DOCTYPE html>\n" + std::string(reinterpret_cast<const char*>(text.get()),
                                                 static_cast<std::size_t>(size));
    }

private:
    std::unique_ptr<xmlDoc, DocFree> doc_;
};

// The classes passed, failed, error and skipped are the words of VerdictName, so a change there
// needs one here. The minimum width of .bar keeps a case of 0 % visible as a thin line.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;width:100%}td,th{padding:.3em .6em;border-bottom:1px solid "
    "#ddd;text-align:left;vertical-align:top}"
    ".bar{height:.8em;background:#4a7bd0;min-width:1px}"
    ".passed{color:#1a7f37}.failed{color:#c62828}.error{color:#b35900}.skipped{color:#666}"
    ".mismatch{font-family:monospace;white-space:pre-wrap}";

// The verdict as the page shows it.
std::string VerdictWord(Verdict verdict) {
    // Words for the reader only; the CSS classes come from VerdictName and stay independent of
    // this wording.
    switch (verdict) {
    case Verdict::Passed:
        return "prošel";
    case Verdict::Failed:
        return "selhal";
    case Verdict::Error:
        return "chyba";
    case Verdict::Skipped:
        return "přeskočen";
    }
    return {};
}

} // namespace

// Writes the totals first, then each suite with its own counts, then its cases. The counts are
// attributes of the opening tags, so they have to be known before the first case is written.
std::string JUnitXml(const std::vector<CaseResult>& results) {
    Writer out;
    const Summary total = Summarize(results);
    out.Start("testsuites");
    out.Attribute("tests", std::to_string(results.size()));
    out.Attribute("failures", std::to_string(total.failed));
    out.Attribute("errors", std::to_string(total.errors));
    out.Attribute("skipped", std::to_string(total.skipped));
    out.Attribute("time", Fixed(total.seconds));
    for (const auto& [name, cases] : BySuite(results)) {
        // Summarize takes a vector of results, not of pointers, so the suite's cases are copied
        // for it.
        std::vector<CaseResult> own;
        for (const CaseResult* result : cases)
            own.push_back(*result);
        const Summary summary = Summarize(own);
        out.Start("testsuite");
        out.Attribute("name", name);
        out.Attribute("tests", std::to_string(cases.size()));
        out.Attribute("failures", std::to_string(summary.failed));
        out.Attribute("errors", std::to_string(summary.errors));
        out.Attribute("skipped", std::to_string(summary.skipped));
        out.Attribute("time", Fixed(summary.seconds));
        for (const CaseResult* result : cases) {
            out.Start("testcase");
            out.Attribute("name", result->name);
            out.Attribute("classname", name);
            out.Attribute("file", result->file);
            out.Attribute("time", Fixed(result->seconds));
            // A passed case gets no child element, which is how JUnit readers recognise it; the
            // other verdicts get exactly one.
            switch (result->verdict) {
            case Verdict::Passed:
                break;
            case Verdict::Failed:
                out.Start("failure");
                // The attribute names just the first mismatch, as a headline; the element's text
                // lists them all.
                out.Attribute("message", result->mismatches.empty()
                                             ? std::string()
                                             : result->mismatches.front().what);
                out.Attribute("type", "expectation");
                out.Text(FailureText(*result));
                out.End();
                break;
            // A case that failed one attempt and hit an error in the next can still carry the
            // earlier mismatches. The verdict decides, so only the message is written.
            case Verdict::Error:
                out.Start("error");
                out.Attribute("message", result->message);
                out.Attribute("type", "case");
                out.End();
                break;
            case Verdict::Skipped:
                out.Start("skipped");
                out.Attribute("message", result->message);
                out.End();
                break;
            }
            // The runner fills in the answer's path only when answers are kept and the file
            // exists.
            if (!result->answer.empty()) {
                out.Start("system-out");
                out.Text("odpověď: " + result->answer + "\n");
                out.End();
            }
            out.End();
        }
        out.End();
    }
    out.End();
    return out.Finish();
}

// Goes through the results three times: for the longest time, for the table of all cases, and for
// the details of those that failed or had an error.
std::string HtmlPage(const std::vector<CaseResult>& results, const std::string& title) {
    Html page;
    xmlNode* html = page.Root("html");
    Html::Set(html, "lang", "cs");
    xmlNode* head = Html::Add(html, "head");
    Html::Set(Html::Add(head, "meta"), "charset", "utf-8");
    Html::Add(head, "title", title);
    Html::Add(head, "style", kStyle);
    xmlNode* body = Html::Add(html, "body");
    Html::Add(body, "h1", title);
    const Summary summary = Summarize(results);
    Html::Add(body, "p",
              "Případů: " + std::to_string(results.size()) + ", prošlo: " +
                  std::to_string(summary.passed) + ", selhalo: " + std::to_string(summary.failed) +
                  ", chyby: " + std::to_string(summary.errors) + ", přeskočeno: " +
                  std::to_string(summary.skipped) + ", čas: " + Fixed(summary.seconds) + " s",
              "summary");
    // Needed before the first row, because every bar is drawn relative to the slowest case.
    double longest = 0;
    for (const CaseResult& result : results)
        longest = std::max(longest, result.seconds);
    xmlNode* table = Html::Add(body, "table");
    xmlNode* header = Html::Add(table, "tr");
    for (const char* caption : {"Sada", "Případ", "Výsledek", "Čas [s]", ""})
        Html::Add(header, "th", caption);
    for (const CaseResult& result : results) {
        xmlNode* row = Html::Add(table, "tr");
        // Gives for example "case failed"; the second class colours the row.
        Html::Set(row, "class", std::string("case ") + std::string(VerdictName(result.verdict)));
        Html::Add(row, "td", result.suite);
        Html::Add(row, "td", result.name);
        Html::Add(row, "td", VerdictWord(result.verdict),
                  std::string(VerdictName(result.verdict)).c_str());
        Html::Add(row, "td", Fixed(result.seconds));
        xmlNode* bar = Html::Add(Html::Add(row, "td"), "div", {}, "bar");
        // With a longest time of 4 s, a case of 1 s gets 25.000 %. When all times are zero, or
        // there was nothing to measure, the share is 0 instead of a division by zero.
        const double share = longest > 0 ? 100.0 * result.seconds / longest : 0;
        Html::Set(bar, "style", "width:" + Fixed(share) + "%");
        Html::Set(bar, "title", Fixed(result.seconds) + " s");
    }
    bool any = false;
    for (const CaseResult& result : results) {
        if (result.verdict != Verdict::Failed && result.verdict != Verdict::Error)
            continue;
        // The heading is written with the first such case, so a run without failures has no empty
        // section.
        if (!any)
            Html::Add(body, "h2", "Selhání a chyby");
        any = true;
        xmlNode* section = Html::Add(body, "section", {}, "detail");
        Html::Add(section, "h3", result.suite + " / " + result.name);
        Html::Add(section, "p", result.file);
        if (result.verdict == Verdict::Error) {
            Html::Add(section, "p", result.message, "mismatch");
            continue;
        }
        xmlNode* list = Html::Add(section, "table");
        xmlNode* top = Html::Add(list, "tr");
        for (const char* caption : {"Očekávání", "Očekáváno", "Přišlo"})
            Html::Add(top, "th", caption);
        for (const Mismatch& mismatch : result.mismatches) {
            // Both properties of this class are inherited by the cells, so line breaks and runs of
            // spaces in the values stay visible.
            xmlNode* row = Html::Add(list, "tr", {}, "mismatch");
            Html::Add(row, "td", mismatch.what);
            Html::Add(row, "td", mismatch.expected);
            Html::Add(row, "td", mismatch.actual);
        }
        if (!result.answer.empty())
            Html::Add(section, "p", "Odpověď: " + result.answer);
    }
    return page.Dump();
}

} // namespace plomik::suite
