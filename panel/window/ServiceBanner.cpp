/*
 * Builds the fixed-height banner that offers to register the service: two stacked labels, the
 * first bold, beside an install button whose clicks are forwarded as installRequested.
 */
#include "window/ServiceBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ServiceBanner::ServiceBanner(QWidget* parent) : QWidget(parent) {
    setObjectName("pan_service");
    setFixedHeight(73);
    setAutoFillBackground(true);
    // The fill colour only shows because auto-fill is on: the widget paints its palette's Window
    // role behind its children.
    QPalette bannerPalette = palette();
    bannerPalette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC8));
    setPalette(bannerPalette);
    auto* bannerLayout = new QHBoxLayout(this);
    auto* bannerTexts = new QVBoxLayout;
    auto* headline = new QLabel("The Quorvexer is not yet installed in the Windows Services manager.", this);
    QFont bannerFont = headline->font();
    bannerFont.setBold(true);
    headline->setFont(bannerFont);
    auto* hint = new QLabel(
        "You can click on the button on the right in order to install the application in the Windows services", this);
    headline->setObjectName("NxLabel1");
    hint->setObjectName("NxLabel2");
    bannerTexts->addWidget(headline);
    bannerTexts->addWidget(hint);
    // Stretch factor 1 gives the texts all spare width, so the button keeps its size hint at the
    // right.
    bannerLayout->addLayout(bannerTexts, 1);
    btnInstallService = new QPushButton("Install in Services Manager", this);
    btnInstallService->setObjectName("btnInstallService");
    bannerLayout->addWidget(btnInstallService);
    connect(btnInstallService, &QPushButton::clicked, this, &ServiceBanner::installRequested);
}
