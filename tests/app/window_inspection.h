#pragma once
// What a window shows on a real screen: each of its controls is visible, has a size, lies
// inside the window and inside every widget around it, keeps clear of the other controls, has
// room for its text and paints something of its own on the screen.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace vidlark::test {

// A control of its own, as opposed to the containers that place controls.
inline bool IsControl(const QWidget* w) {
    if (qobject_cast<const QScrollBar*>(w) || qobject_cast<const QMenu*>(w))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w)) ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QProgressBar*>(w) || qobject_cast<const QToolBar*>(w) ||
           qobject_cast<const QMenuBar*>(w) || qobject_cast<const QStatusBar*>(w) ||
           qobject_cast<const QKeySequenceEdit*>(w);
}

// A widget that a control is made of (a spin box's edit, a list's scroll bars, a menu's
// items): the control answers for it.
inline bool PartOfAControl(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            (qobject_cast<const QAbstractScrollArea*>(p) && !qobject_cast<const QScrollArea*>(p)) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QKeySequenceEdit*>(p) ||
            qobject_cast<const QMenu*>(p))
            return true;
    }
    return false;
}

// Shown only when another page of its stack is chosen, or taken out of a bar by the program.
inline bool OnAnotherPage(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
        if (auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget());
            stack && stack->currentWidget() != p)
            return true;
    }
    if (auto* tool = qobject_cast<const QToolButton*>(w);
        tool && tool->defaultAction() && !tool->defaultAction()->isVisible())
        return true;
    // The buttons that bring in what does not fit a bar.
    return w->objectName() == QLatin1String("qt_toolbar_ext_button") ||
           w->objectName() == QLatin1String("qt_menubar_ext_button");
}

inline std::string Describe(const QWidget* w) {
    std::string out = w->metaObject()->className();
    if (!w->objectName().isEmpty())
        out += " " + w->objectName().toStdString();
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    else if (auto* bar = qobject_cast<const QToolBar*>(w))
        text = bar->windowTitle();
    if (!text.isEmpty())
        out += " \"" + text.left(40).toStdString() + "\"";
    else if (w->objectName().isEmpty() && w->parentWidget())
        out += " in " + Describe(w->parentWidget());
    return out;
}

inline QRect GlobalRect(const QWidget* w) {
    return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

// What the screen would show where `w` is: its window and the widgets around it, each drawn
// without their children, and, unless `without`, `w` itself over them.
inline QImage Drawn(QWidget* w, bool without = false) {
    const QRect area = GlobalRect(w);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<QWidget*> chain;
    for (QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        chain.insert(chain.begin(), p);
    QPainter painter(&image);
    for (QWidget* p : chain) {
        const QPoint offset = p->mapToGlobal(QPoint(0, 0)) - area.topLeft();
        p->render(&painter, offset, QRegion(p->rect()),
                  p->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    if (!without)
        w->render(&painter, QPoint(0, 0), QRegion(w->rect()), QWidget::DrawChildren);
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

// The pixels where `a` and `b` (one size) differ by more than a shade.
inline int DifferentPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int step = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            count += step > 16;
        }
    }
    return count;
}

inline int Colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Whether the control's text fits it; empty when it does, else what is cut.
inline std::string TextCut(const QWidget* w) {
    QSize need;
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty())
            return {};
        need =
            label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
    } else if (auto* bar = qobject_cast<const QToolBar*>(w)) {
        // Buttons that do not fit go behind the bar's extension button.
        const QSize hint = bar->sizeHint();
        need =
            bar->orientation() == Qt::Horizontal ? QSize(hint.width(), 0) : QSize(0, hint.height());
    } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        need = w->sizeHint();
    } else if (auto* button = qobject_cast<const QPushButton*>(w)) {
        QString text = button->text();
        text.remove('&');
        need = QSize(button->fontMetrics().horizontalAdvance(text) + 6,
                     button->fontMetrics().height());
    } else {
        return {};
    }
    if (need.width() > w->width() + 1 || need.height() > w->height() + 1)
        return "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) +
               " for its content, has " + std::to_string(w->width()) + "x" +
               std::to_string(w->height());
    return {};
}

struct Inspection {
    // Controls that the program hides on purpose: they must not show.
    std::vector<const QWidget*> hidden;
};

// A label without text or picture, waiting for what it is to say.
inline bool NothingToShow(const QWidget* w) {
    auto* label = qobject_cast<const QLabel*>(w);
    return label && label->text().isEmpty() && label->pixmap().isNull();
}

inline bool Contains(const std::vector<const QWidget*>& list, const QWidget* w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// The controls of `window` that must show: not hidden on purpose, not on another page, not
// part of another control.
inline std::vector<QWidget*> ShownControls(QWidget* window, const Inspection& rules) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!IsControl(w) || PartOfAControl(w, window) || OnAnotherPage(w, window) ||
            (w->isHidden() && NothingToShow(w)))
            continue;
        bool hidden = false;
        for (const QWidget* p = w; p && p != window && !hidden; p = p->parentWidget())
            hidden = Contains(rules.hidden, p);
        if (!hidden)
            out.push_back(w);
    }
    return out;
}

// Everything wrong with what `window` shows now on the screen; empty when all is well.
inline std::vector<std::string> InspectWindow(QWidget* window, const Inspection& rules) {
    std::vector<std::string> faults;
    QScreen* screen = window->screen();
    if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed()) {
        faults.push_back("the window does not show");
        return faults;
    }
    if (!screen->geometry().contains(window->frameGeometry()))
        faults.push_back("the window reaches beyond the screen");
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    for (const QWidget* w : rules.hidden) {
        if (w->isVisible())
            faults.push_back(Describe(w) + ": shows, but is hidden on purpose");
    }
    const QRect windowRect = GlobalRect(window);
    const std::vector<QWidget*> controls = ShownControls(window, rules);
    for (QWidget* w : controls) {
        const std::string name = Describe(w);
        if (w->window() != window) {
            faults.push_back(name + ": in a window of its own (" +
                             w->window()->metaObject()->className() + ")");
            continue;
        }
        if (!w->isVisible()) {
            faults.push_back(name + ": not visible");
            continue;
        }
        if (w->width() < 2 || w->height() < 2) {
            faults.push_back(name + ": no size");
            continue;
        }
        const QRect rect = GlobalRect(w);
        if (!windowRect.contains(rect)) {
            faults.push_back(name + ": reaches outside the window");
            continue;
        }
        bool cut = false;
        for (const QWidget* p = w->parentWidget(); p && p != window && !cut;
             p = p->parentWidget()) {
            if (!GlobalRect(p).contains(rect)) {
                faults.push_back(name + ": cut off by " + Describe(p));
                cut = true;
            }
        }
        if (cut)
            continue;
        if (const std::string text = TextCut(w); !text.empty())
            faults.push_back(name + ": " + text);
        const QImage drawn = Drawn(w);
        if (!NothingToShow(w) && DifferentPixels(drawn, Drawn(w, true)) < 4) {
            faults.push_back(name + ": paints nothing");
            continue;
        }
        // Another window over it, or a screen that never got its picture.
        const int area = rect.width() * rect.height();
        const int differ = DifferentPixels(shot.copy(rect), drawn);
        if (differ * 10 > area)
            faults.push_back(name + ": the screen shows something else on " +
                             std::to_string(differ * 100 / area) + "% of it");
    }
    // A window that draws itself (a picture, a notice) shows that on the screen.
    if (controls.empty()) {
        const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int area = window->width() * window->height();
        const int differ = DifferentPixels(shot.copy(windowRect), drawn);
        if (Colours(drawn) < 2)
            faults.push_back("the window paints nothing");
        else if (differ * 10 > area)
            faults.push_back("the screen shows something else on " +
                             std::to_string(differ * 100 / area) + "% of the window");
    }
    // Controls side by side never cover each other; a group box frames its neighbours.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (!a->isVisible() || !b->isVisible() || a->isAncestorOf(b) || b->isAncestorOf(a) ||
                qobject_cast<QGroupBox*>(a) || qobject_cast<QGroupBox*>(b))
                continue;
            if (GlobalRect(a).intersects(GlobalRect(b)))
                faults.push_back(Describe(a) + " and " + Describe(b) + " overlap");
        }
    }
    return faults;
}

}  // namespace vidlark::test
