/*
 * Builds the about box in code: a drawn picture, a contact line, a bold title and two version
 * labels stacked in one column. The version texts are set in FormShow from FFrontendVersion and
 * FServiceVersion each time the box is shown, so the caller fills those fields before showing it.
 */
#include "dialogs/Caboutwnd.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The product picture: a sheet coming out of a printer, drawn here.
QPixmap ProductPicture() {
    QPixmap picture(64, 64);
    // Filled transparent first, so only the drawn shapes cover the dialog's background.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(18, 4, 28, 24));
    p.setBrush(QColor(70, 90, 130));
    p.drawRoundedRect(QRectF(6, 24, 52, 22), 4, 4);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(18, 38, 28, 22));
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    // Three grey lines across the lower sheet, at y 44, 49 and 54.
    for (int y = 44; y <= 54; y += 5) p.drawLine(22, y, 42, y);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 180, 40));
    p.drawEllipse(QRectF(48, 30, 5, 5));
    return picture;
}

}  // namespace

TAboutWnd::TAboutWnd(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    setObjectName("TAboutWnd");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(8);
    auto* glyph = new QLabel(this);
    glyph->setObjectName("NxGlyph1");
    glyph->setPixmap(ProductPicture());
    glyph->setAlignment(Qt::AlignHCenter);
    layout->addWidget(glyph);
    auto* contact = new QLabel("Print service for incoming faxes. Ask your administrator for support.", this);
    contact->setObjectName("lbContact");
    contact->setAlignment(Qt::AlignHCenter);
    layout->addWidget(contact);
    auto* title = new QLabel("Quorvex Service Control Panel", this);
    QFont bold = title->font();
    bold.setBold(true);
    // 1.3 times the label's default size, so 9 points becomes 11.7.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    title->setObjectName("lbTitle");
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    lbFrontendVersion = new QLabel(this);
    lbFrontendVersion->setObjectName("lbFrontendVersion");
    lbServiceVersion = new QLabel(this);
    lbServiceVersion->setObjectName("lbServiceVersion");
    layout->addWidget(lbFrontendVersion);
    layout->addWidget(lbServiceVersion);
}

// Runs on every show, so a version changed between two showings appears; an empty service version
// shows as 1.0.
void TAboutWnd::FormShow() {
    lbFrontendVersion->setText(QString::fromStdString("Frontend version: " + FFrontendVersion));
    // The service writes its version when it first runs on this machine.
    lbServiceVersion->setText(QString::fromStdString("Service version   : " +
                                                     (FServiceVersion.empty() ? std::string("1.0") : FServiceVersion)));
}

void TAboutWnd::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

// Any key at all rejects the box, so no key reaches QDialog's own handling.
void TAboutWnd::keyPressEvent(QKeyEvent*) { reject(); }

void TAboutWnd::mousePressEvent(QMouseEvent*) { reject(); }
