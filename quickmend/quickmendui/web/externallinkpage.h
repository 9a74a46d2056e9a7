#pragma once
// A web page of the launcher: clicked links leave it for the user's browser instead of loading here.
#include <QUrl>
#include <QtWebEngineCore/QWebEnginePage>

#include <functional>

namespace HLX {

// Hands an http, https or mailto address to the desktop; any other scheme is ignored (false).
bool OpenLinkOnDesktop(const QUrl& link);

class ExternalLinkPage : public QWebEnginePage {
    Q_OBJECT

public:
    // Transparent, so the skin beneath the view shows through.
    explicit ExternalLinkPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // Asked before the page or one of its frames follows a redirect; a refused one is not loaded.
    // None set: every redirect is followed.
    void SetRedirectGuard(std::function<bool(const QUrl&)> mayFollow) { m_mayFollowRedirect = std::move(mayFollow); }

signals:
    // A link the user clicked, in the page or in one of its frames, or one asking for a new window.
    void linkClicked(const QUrl& link);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    std::function<bool(const QUrl&)> m_mayFollowRedirect;
};

} // namespace HLX
