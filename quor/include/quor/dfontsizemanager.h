#pragma once

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace Quor::Widget {

// The toolkit's ten font size steps, T1 (largest) to T10 (smallest). A bound widget keeps
// its step when the sizes change. GUI thread only.
class DFontSizeManager : public QObject
{
    Q_OBJECT
public:
    enum SizeType { T1, T2, T3, T4, T5, T6, T7, T8, T9, T10, NSizeTypes };
    Q_ENUM(SizeType)

    static DFontSizeManager *instance();

    // Sets the widget's font to the step's pixel size (and weight, when given) and keeps it so.
    void bind(QWidget *widget, SizeType type, int weight = -1);
    void unbind(QWidget *widget);

    int fontPixelSize(SizeType type) const;
    // Sizes follow this base: T6 is the base size, the others keep their distance to it.
    void setFontGenericPixelSize(quint16 size);
    quint16 fontGenericPixelSize() const { return m_genericSize; }

    QFont get(SizeType type, const QFont &base = QFont()) const;
    QFont t1(const QFont &base = QFont()) const { return get(T1, base); }
    QFont t5(const QFont &base = QFont()) const { return get(T5, base); }
    QFont t6(const QFont &base = QFont()) const { return get(T6, base); }
    QFont t8(const QFont &base = QFont()) const { return get(T8, base); }
    QFont t10(const QFont &base = QFont()) const { return get(T10, base); }

Q_SIGNALS:
    void fontChanged();

private:
    DFontSizeManager();
    void apply(QWidget *widget, SizeType type, int weight) const;

    struct Binding {
        QPointer<QWidget> widget;
        SizeType type;
        int weight;
    };
    QHash<QWidget *, Binding> m_bindings;
    quint16 m_genericSize = 14;
};

} // namespace Quor::Widget
