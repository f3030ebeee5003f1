/*
 * Checks which elements the markup parser reports from a piece of page text and how it reads their
 * attributes, then checks through a real browser control that a script written in pieces starts
 * loading only once it is complete. The first two tests run tables of markup; the last depends on
 * the order of its writes.
 */
#include "platform/browser/page_markup.h"

#include <gtest/gtest.h>

#include "fixtures/http_test_server.h"
#include "platform/browser/browser_control.h"

namespace {

using page_markup::completeElements;
using Kind = page_markup::Element::Kind;

TEST(PageMarkup, AttributesInEveryWrittenForm) {
    struct Case {
        QString markup;
        QString attribute, value;
    };
    const Case cases[] = {
        {"<script src='a.js'></script>", "src", "a.js"},
        {"<SCRIPT SRC=\"b.js\"></SCRIPT>", "src", "b.js"},
        {"<script src=c.js charset=gbk></script>", "charset", "gbk"},
        {"<script id='x'src='d.js'></script>", "src", "d.js"},  // no blank between attributes
        {"<script src = 'e f.js' ></script>", "src", "e f.js"},
        {"<script src='first' src='second'></script>", "src", "first"},
        {"<script defer src='g.js'></script>", "src", "g.js"},
    };
    for (const Case& c : cases) {
        const auto elements = completeElements(c.markup);
        // Stops the test before elements[0] is read from an empty result.
        ASSERT_EQ(elements.size(), 1) << c.markup.toStdString();
        EXPECT_EQ(elements[0].kind, Kind::Script);
        // Names are looked up in lower case even where the markup has SRC, and a repeated
        // attribute yields its first value.
        EXPECT_EQ(elements[0].attribute(c.attribute), c.value) << c.markup.toStdString();
    }
}

TEST(PageMarkup, OnlyCompleteElementsCount) {
    struct Case {
        QString markup;
        qsizetype elements;
    };
    const Case cases[] = {
        {"<body><script src='a.js'>", 0},
        {"<body><script src='a.js'></scr", 0},
        {"<body><script src='a.js", 0},
        {"<OBJECT id=p><PARAM NAME='a' VALUE='1'>", 0},
        {"<OBJECT id=p></OBJECT><script src='a.js'", 1},
        {"<!-- <script src='a.js'></script> --><script src='b.js'></script>", 1},
        {"<script>var s = '<OBJECT id=p></OBJECT>';</script>", 1},  // script text is not markup
        {"1 < 2 <p>text</p><object id=q></object>", 1},
        {"<PARAM NAME='stray' VALUE='x'>", 0},
    };
    // An unclosed element counts as nothing, and a PARAM is not counted by itself. In the "1 < 2"
    // case the bare < opens no tag, so the object after it is still found.
    for (const Case& c : cases) {
        EXPECT_EQ(completeElements(c.markup).size(), c.elements) << c.markup.toStdString();
    }
}

TEST(PageMarkup, ScriptLoadStartsWhenItsEndTagIsWritten) {
    BrowserControl control;
    control.setSilent(true);
    ASSERT_TRUE(control.Navigate("about:blank"));
    // The text stops inside the start tag, so the control has to keep it and join it with the next
    // Write.
    control.Document()->Write("<body><script src='" + HttpTestServer::refusedUrl("/a.js") + "'");
    EXPECT_FALSE(control.Document()->isLoading());
    control.Document()->Write(" charset='gb2312'></script>");
    EXPECT_TRUE(control.Document()->isLoading());
}

}  // namespace
