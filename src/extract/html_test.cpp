#include "extract/html.h"

#include <gtest/gtest.h>

#include <string>

namespace ftindex {
namespace {

TEST(HtmlText, IsWhatAReaderSees) {
  struct Case {
    const char* what;
    std::string html, text, title;
  };
  const Case cases[] = {
      {"a simple page",
       "<!DOCTYPE html>\n<html><head><title>The Page</title></head>\n<body>\n"
       "<h1>Heading</h1>\n<p>First   paragraph,\n  with <b>bold</b> words.</p>"
       "<h2>Second</h2><p>Another one.</p></body></html>",
       "Heading\nFirst paragraph, with bold words.\nSecond\nAnother one.", "The Page"},
      {"script, style, comments and instructions dropped",
       "<html><head><style>p { color: red }</style><script>var x = 1;</script>"
       "<meta name=\"a\" content=\"unseen\"></head><body><p>Seen<!-- unseen --> text"
       "<script type=\"text/javascript\">if (a < b) document.write('unseen');</script>"
       "<?php echo 'unseen'; ?></p><template><p>unseen</p></template></body></html>",
       "Seen text", ""},
      {"entities", "<p>Fish &amp; chips, caf&eacute; &#x263A; &#9731; a&nbsp;b &lt;tag&gt; &unknown;</p>",
       "Fish & chips, café ☺ ☃ a b <tag> &unknown;", ""},
      {"nested lists",
       "<ul><li>One<ul><li>One.a</li><li>One.b</li></ul></li><li>Two</li></ul><ol><li>Three</ol>",
       "One\nOne.a\nOne.b\nTwo\nThree", ""},
      {"a table",
       "<table><caption>Sizes</caption><tr><th>Name</th><th>Size</th></tr>"
       "<tr><td>a</td><td> 1 </td></tr><tr><td>b<td>2</table>after",
       "Sizes\nName\tSize\na\t1\nb\t2\nafter", ""},
      {"a line break after an element in pre stays", "a<pre><b>\nx</b></pre>", "a\n\nx", ""},
      {"pre keeps its lines",
       "<p>Code:</p><pre>\nint  main() {\n\treturn 0;\r\n}\n</pre><p>done</p>",
       "Code:\nint  main() {\n\treturn 0;\n}\ndone", ""},
      {"XHTML with an XML declaration",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>X</title></head>"
       "<body><p>Line one<br/>line two</p><p>caf\xC3\xA9</p></body></html>",
       "Line one\nline two\ncafé", "X"},
      {"broken HTML", "<p>unclosed <b>bold <i>both</div></p></span>still <p>next<div>last",
       "unclosed bold both\nstill\nnext\nlast", ""},
      {"a charset of ISO-8859-1",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
       "<title>Caf\xE9</title></head><body>na\xEFve d\xE9j\xE0</body></html>",
       "naïve déjà", "Café"},
      {"an HTML5 charset of windows-1252",
       "<meta charset=\"windows-1252\"><title>x</title><p>\x93quoted\x94 \x80</p>", "“quoted” €", "x"},
      {"Latin-1 bytes without a charset", "<p>caf\xE9 cr\xE8me</p>", "café crème", ""},
      {"a title with entities and line breaks", "<title>\n  Fish &amp;\n\tChips &eacute;t&eacute;  </title><p>body",
       "body", "Fish & Chips été"},
      {"only the first title", "<title>one</title><title>two</title>", "", "one"},
      {"text before any element", "plain words", "plain words", ""},
      {"a TAG byte is a space, other controls are dropped",
       std::string("<p>a\x16" "b\x01\x02" "c\0d</p><pre>e\x16" "f</pre>", 28), "a bc d\ne f", ""},
      {"UTF-16 keeps a unit with a byte 22", std::string("\xFF\xFE" "a\0\x16\x01", 6), "a\xC4\x96", ""},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF<p>marked</p>", "marked", ""},
      {"UTF-16 with its mark", std::string("\xFF\xFE<\0p\0>\0\xE9\0t\0\xE9\0", 14), "été", ""},
      {"blocks in inline text", "a<div>b</div>c<br>d<br><br>e<hr>f", "a\nb\nc\nd\ne\nf", ""},
      {"white space only", " \n\t <p> </p> ", "", ""},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    const HtmlText got = htmlText(c.html);
    EXPECT_EQ(got.text, c.text) << c.what;
    EXPECT_EQ(got.title, c.title) << c.what;
  }
}

TEST(HtmlText, DeepNestingEnds) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<div><span>";
  html += "deep";
  EXPECT_EQ(htmlText(html).text, "deep");
}

TEST(LooksLikeHtml, ByItsFirstMarkup) {
  struct Case {
    std::string bytes;
    bool html;
  };
  const Case cases[] = {
      {"<!DOCTYPE html>\n<html>", true},
      {"<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", true},
      {"<!DOCTYPE\n  html>", true},
      {"<html>", true},
      {"<HTML lang=\"en\">", true},
      {"<html/>", true},
      {" \r\n\t\f<html>", true},
      {"\xEF\xBB\xBF<!DOCTYPE html>", true},
      {"\xEF\xBB\xBF  <html>", true},
      {std::string("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14), true},
      {std::string("\xFE\xFF\0<\0H\0T\0M\0L\0 ", 14), true},
      {"<!-- generated -->\n<!DOCTYPE html>", true},
      {"<!-- one --><!-- two -->  <html>", true},
      {"<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">", true},
      {"<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">", true},
      {"<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\"?><html>", true},
      {"Plain text that mentions <html> later.", false},
      {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><html></html></svg>", false},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE book SYSTEM \"docbook.dtd\"><book/>", false},
      {"<htmlx>", false},
      {"<html", false},
      {"<!DOCTYPE htmlx>", false},
      {"<!DOCTYPEhtml>", false},
      {"<!-- never closed <html>", false},
      {"<?xml version=\"1.0\"", false},
      {"<head><title>no html element</title>", false},
      {"<!-- " + std::string(kHtmlSniffWindow, 'x') + " --><html>", false},  // beyond the window
      {"<!-- " + std::string(kHtmlSniffWindow - 20, 'x') + " --><html>", true},
      {"\xFF\xFE", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeHtml(c.bytes), c.html) << c.bytes;
}

}  // namespace
}  // namespace ftindex
