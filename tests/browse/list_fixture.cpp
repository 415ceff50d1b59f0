/*
 * Builds the list control used by the browse tests and lets them drive it. ListHarness creates the
 * application and a settings store, using its own settings file in its temporary directory unless
 * the caller passes one. It then makes a CommandRecorder parent and a CPLListCtrl inside it, with
 * six header columns and an extra caption, shows it and pumps events. Tests fill rows with Fill,
 * drive the list with Mouse and Key, which send synthetic events straight to the viewport or the
 * list, and read results back with Grab and Cursor. The destructor empties the list before
 * destroying the parent that owns it.
 */
#include "browse/list_fixture.h"

#include <QApplication>
#include <QKeyEvent>

#include "browse/widget_app.h"

namespace vidlark::test {
// Any window message is consumed here by returning true, but only WM_COMMAND messages are
// recorded, by their wParam; every other event goes to QWidget's own handling.
bool CommandRecorder::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        if (m->message() == WM_COMMAND)
            commands.push_back(m->wParam);
        return true;
    }
    return QWidget::event(e);
}

// Three records that cover edge cases: a plain one; one with a wrapping title, no url, views of
// "n/a" and a rating of 0; and one with a malformed duration, no date, author or thumbnail
// address.
std::vector<VideoRecord> SampleVideos() {
    return {
        {u"First clip", u"http://127.0.0.1/watch/1", u"00:01:05", u"2026-01-02", u"ann", u"1200",
         u"A short description of the first clip.", 4.6, u"vurl-1", u"http://127.0.0.1/t/1.jpg"},
        {u"Second clip with a title long enough to wrap over several lines of its cell "
         u"when the column is narrow",
         u"", u"00:10:00", u"2026-01-03", u"bob", u"n/a", u"", 0, u"vurl-2",
         u"http://127.0.0.1/t/2.jpg"},
        {u"Third", u"http://127.0.0.1/watch/3", u"00:00:-1", u"", u"", u"7", u"Third's text", 2.2,
         u"vurl-3", u""},
    };
}

ListHarness::ListHarness(std::u16string_view section, Settings* settings) {
    // Called before any widget or settings object is made.
    WidgetApp();
    // Without a caller's settings the harness makes its own in its temporary directory and keeps
    // them in ownSettings; whichever settings are chosen are passed to the store.
    if (!settings) {
        ownSettings = std::make_unique<Settings>(dir / "Vidlark.ini");
        settings = ownSettings.get();
    }
    store = std::make_unique<ListSettingsStoreOf<Settings>>(*settings);
    parent = std::make_unique<CommandRecorder>();
    parent->resize(900, 700);
    // Only a raw pointer is kept, because the parent widget owns the list and takes it down when
    // parent is reset.
    list = new CPLListCtrl(parent.get());
    list->SetSettingsStore(store.get());
    list->SetSettingsSection(section);
    list->InitControl();
    // Column 0 has no title and is frozen below; the extra caption labels the description, which
    // Fill sets as cell 6.
    list->InsertColumn(0, QString(), Qt::AlignLeft, 32);
    list->InsertColumn(1, QStringLiteral("Video Name"), Qt::AlignLeft, 340);
    list->InsertColumn(2, QStringLiteral("Duration"), Qt::AlignLeft, 60);
    list->InsertColumn(3, QStringLiteral("Added Time"), Qt::AlignLeft, 120);
    list->InsertColumn(4, QStringLiteral("Author"), Qt::AlignLeft, 95);
    list->InsertColumn(5, QStringLiteral("Views"), Qt::AlignRight, 95);
    list->SetExtraCaption(QStringLiteral("About This Video"));
    list->GetHeaderCtrl()->FreezeColumn(0);
    list->SetStyle(list->GetStyle(), list->GetDetailAndThumbnail());
    list->setGeometry(0, 0, 900, 700);
    // Shown and pumped so that the widgets have their geometry before a test draws or clicks.
    parent->show();
    QApplication::processEvents();
}

ListHarness::~ListHarness() {
    // Rows are removed while the list still exists, and only then is the parent destroyed, and the
    // list with it.
    list->DeleteAllItems();
    parent.reset();
}

// Record i becomes row i: its rating, its title with the url, the other texts in columns 2 to 5,
// the description in column 6, and its key and thumbnail address on the row's item data.
void ListHarness::Fill(const std::vector<VideoRecord>& videos) {
    for (std::size_t i = 0; i < videos.size(); ++i) {
        const VideoRecord& v = videos[i];
        const int row = list->InsertRow(static_cast<int>(i));
        list->SetRating(row, v.rating);
        list->SetCellText(row, 1, v.title, true, v.url);
        list->SetCellText(row, 2, v.duration);
        list->SetCellText(row, 3, v.added);
        list->SetCellText(row, 4, v.author);
        list->SetCellText(row, 5, v.views);
        list->SetCellText(row, 6, v.description);
        PLItemData* data = list->GetItemData(row);
        data->itemKey = v.vurl;
        data->thumbnailUrl = v.thumb;
    }
}

QImage ListHarness::Grab() {
    // Pending events are processed first so that the grab shows the latest state; RGB32 lets
    // pixels be compared with qRgb values.
    QApplication::processEvents();
    return list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void ListHarness::Mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                        Qt::KeyboardModifiers mods) {
    QWidget* vp = list->viewport();
    const QPointF local(at);
    const QPointF global(vp->mapToGlobal(at));
    // Press events list the button among the held buttons; release and move events list none, and
    // move events also report no changing button.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                         ? Qt::NoButton
                                         : Qt::MouseButtons(button);
    QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  mods);
    QApplication::sendEvent(vp, &e);
}

void ListHarness::Key(int key, Qt::KeyboardModifiers mods) {
    // Only a press is sent, and to the list rather than its viewport; no release follows.
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(list, &press);
}

Qt::CursorShape ListHarness::Cursor() const {
    return list->viewport()->cursor().shape();
}

}  // namespace vidlark::test
