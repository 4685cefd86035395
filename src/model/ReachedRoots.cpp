/*
 * Keeps, per task, the roots its runs reached, each with the mount point that held it, and turns
 * the list into stored text and back. At most one entry exists per root: SetReached overwrites a
 * known root's mount point and appends only new roots. FromText builds through SetReached, so a
 * text that names a root twice loads as one entry with the later mount point.
 */
#include "model/ReachedRoots.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const TReachedRoot* TReachedRoots::Find(const QString& root) const {
    for (const TReachedRoot& item : items_)
        if (item.Root == root)
            return &item;
    return nullptr;
}

void TReachedRoots::SetReached(const QString& root, const QString& mountPoint) {
    for (TReachedRoot& item : items_) {
        if (item.Root == root) {
            item.MountPoint = mountPoint;
            return;
        }
    }
    items_.append({root, mountPoint});
}

void TReachedRoots::KeepOnly(const QList<QString>& roots) {
    // Matching is exact, letter case included: /Data/ does not keep /data/.
    items_.removeIf([&roots](const TReachedRoot& item) { return !roots.contains(item.Root); });
}

QString TReachedRoots::ToText() const {
    // An empty list is stored as an empty text, and FromText reads that back as no entries because
    // it does not parse as an array.
    if (items_.isEmpty())
        return {};
    QJsonArray array;
    for (const TReachedRoot& item : items_)
        array.append(QJsonObject{{QStringLiteral("Root"), item.Root},
                                 {QStringLiteral("MountPoint"), item.MountPoint}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

TReachedRoots TReachedRoots::FromText(const QString& text) {
    TReachedRoots result;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return result;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QString root = object.value(QStringLiteral("Root")).toString();
        const QString mountPoint = object.value(QStringLiteral("MountPoint")).toString();
        // A value that is not an object, or whose root or mount point is missing or not absolute,
        // is skipped.
        if (root.startsWith(QLatin1Char('/')) && mountPoint.startsWith(QLatin1Char('/')))
            result.SetReached(root, mountPoint);
    }
    return result;
}
