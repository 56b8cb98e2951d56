#pragma once
// Opens an HTML page in headless Chromium and reports every image that does not show and every link
// that does not resolve, as a browser sees them (escaping, percent-encoding and relative paths
// included). A small page next to the one checked loads it in a frame and inspects it once it has
// loaded; Chromium prints the resulting document.

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace vantoric::test {

struct TBrowserReport {
    bool ran = false;       // Chromium ran and the inspection finished
    int images = 0;         // images on the page
    int links = 0;          // links on the page
    QStringList problems;   // "img SRC" or "link HREF" for each one broken
    QString output;         // what Chromium printed, for a failure message
};

inline TBrowserReport CheckPageInBrowser(const QString& page)
{
    TBrowserReport report;
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        report.output = QStringLiteral("chromium is not installed (scripts/install-deps.sh installs it)");
        return report;
    }
    QTemporaryDir dir;
    const QString harness = dir.filePath(QStringLiteral("harness.htm"));
    const QByteArray pageUrl = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()).toEncoded();
    WriteFile(harness, QByteArray(R"(<html><body><pre id="out"></pre><iframe id="f" src=")") + pageUrl +
                           R"("></iframe><script>
document.getElementById('f').onload = function () {
  var doc = this.contentDocument, out = [];
  out.push('images ' + doc.images.length);
  for (var img of doc.images)
    if (!(img.complete && img.naturalWidth > 0)) out.push('broken img ' + img.getAttribute('src'));
  out.push('links ' + doc.links.length);
  for (var a of doc.links) {
    var ok = false;
    try {
      var x = new XMLHttpRequest();
      x.open('GET', a.href, false);
      x.send();
      ok = x.status === 0 || x.status === 200;
    } catch (e) {
      ok = false;
    }
    if (!ok) out.push('broken link ' + a.getAttribute('href'));
  }
  document.getElementById('out').textContent = out.join('\n') + '\nDONE';
};
</script></body></html>)");
    const ProcessResult run = RunProcess(
        chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                   QStringLiteral("--allow-file-access-from-files"), QStringLiteral("--virtual-time-budget=10000"),
                   QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                   QStringLiteral("--dump-dom"), QString::fromLatin1(QUrl::fromLocalFile(harness).toEncoded())});
    report.output = QString::fromUtf8(run.out + run.err);
    const QString text = QString::fromUtf8(run.out);
    const qsizetype start = text.indexOf(QLatin1String("<pre id=\"out\">")), end = text.indexOf(QLatin1String("</pre>"));
    if (start < 0 || end < start)
        return report;
    for (const QString& line : text.mid(start + 14, end - start - 14).split(u'\n')) {
        const QString decoded = QString(line).replace(QLatin1String("&amp;"), QLatin1String("&"))
                                    .replace(QLatin1String("&lt;"), QLatin1String("<"))
                                    .replace(QLatin1String("&gt;"), QLatin1String(">"));
        if (decoded == QLatin1String("DONE"))
            report.ran = true;
        else if (decoded.startsWith(QLatin1String("images ")))
            report.images = decoded.mid(7).toInt();
        else if (decoded.startsWith(QLatin1String("links ")))
            report.links = decoded.mid(6).toInt();
        else if (decoded.startsWith(QLatin1String("broken ")))
            report.problems << decoded.mid(7);
    }
    return report;
}

}  // namespace vantoric::test
