#pragma once
// Stands in for the desktop's URL handler (QDesktopServices::setUrlHandler): records what it was asked to open.
#include <QList>
#include <QObject>
#include <QUrl>

namespace zarntest {

class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace zarntest
