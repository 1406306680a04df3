#pragma once

#include <QAbstractListModel>

#include <memory>

class KivPresetContainer;
class KivPresetItem;

// The rows of a preset viewer: the items of the first section of the
// container's current group (none while that group is not loaded).
class MVGenericPresetViewerModel : public QAbstractListModel {
public:
    explicit MVGenericPresetViewerModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setPresetContainer(const std::shared_ptr<KivPresetContainer>& container);
    const std::shared_ptr<KivPresetContainer>& presetContainer() const { return container_; }
    std::shared_ptr<KivPresetItem> itemAtRow(int row) const;
    // Everything may have changed.
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<KivPresetContainer> container_;
};
