#include "quickmendui/web/externallinkpage.h"

#include <QColor>
#include <QDesktopServices>
#include <QtWebEngineCore/QWebEngineNewWindowRequest>

namespace HLX {

bool OpenLinkOnDesktop(const QUrl& link)
{
    const QString scheme = link.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return false;
    return QDesktopServices::openUrl(link);
}

ExternalLinkPage::ExternalLinkPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    setBackgroundColor(Qt::transparent);
    // Links that target a new window open no window here; a script opening one on its own is ignored.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (request.isUserInitiated())
            emit linkClicked(request.requestedUrl());
    });
}

bool ExternalLinkPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool)
{
    if (type == NavigationTypeRedirect)
        return !m_mayFollowRedirect || m_mayFollowRedirect(url);
    if (type != NavigationTypeLinkClicked)
        return true;
    emit linkClicked(url);
    return false;
}

} // namespace HLX
