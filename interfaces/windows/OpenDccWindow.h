#pragma once

#include <QDialog>
#include <functional>
#include <thread>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TOpenDCC;

// "OpenDCC": the nodes of a BiDiB bus as a tree, one node's identity, classes, versions and
// features, the ranges of accessories and sensors it serves, feature reads and writes and the
// node's identify signal. Closing writes the node file. The tree is rebuilt when the window is
// shown and whenever the driver reports a changed node table. Feature requests run on a thread
// of their own. GUI thread only.
class TfrmOpenDCC : public QDialog {
  public:
    static constexpr int FeatureRows = 129;
    // A tree item's role that holds whether the node is present.
    static constexpr int PresentRole = Qt::UserRole + 1;

    TfrmOpenDCC(TOpenDCC& driver, QWidget* parent = nullptr);
    ~TfrmOpenDCC() override;

    QTreeWidget* Tree() const { return tvNodes_; }
    QGroupBox* Details() const { return gbDetail_; }
    QCheckBox* ClassBox(int bit) const { return classBoxes_[bit]; }
    QLineEdit* ProtocolEdit() const { return edProtokol_; }
    QLineEdit* SoftwareEdit() const { return edSoftware_; }
    QTableWidget* Features() const { return sgFeatures_; }
    QLineEdit* FeatureEdit() const { return edFeature_; }
    QLineEdit* FeatureValueEdit() const { return edFtWaarde_; }
    QPushButton* ReadFeatureButton() const { return btnFtLezen_; }
    QPushButton* WriteFeatureButton() const { return btnFtSchrijven_; }
    QLineEdit* FirstAccessoryEdit() const { return edMagneetStart_; }
    QLineEdit* LastAccessoryEdit() const { return edMagneetEind_; }
    QLineEdit* FirstSensorEdit() const { return edMeldStart_; }
    QLineEdit* LastSensorEdit() const { return edMeldEind_; }
    QPushButton* RemoveButton() const { return btnNodeWis_; }
    QPushButton* IdentifyButton() const { return sbIdentify_; }
    QPushButton* OkButton() const { return btnOK_; }
    int SelectedNode() const { return selectedNode_; }

    void RebuildTree();
    void ShowNodeDetails(int address);

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void tvNodesChange(QTreeWidgetItem* item);
    // Checks the four range edits and gives them to the selected node; false with a message
    // when one is refused.
    bool StoreRanges();
    // Runs `request` on the request thread; a text it gives arrives in the value field.
    void RunFeatureRequest(std::function<QString()> request);
    int TypedFeature() const;
    QTreeWidgetItem* ItemOf(int address) const;

    TOpenDCC& driver_;
    int selectedNode_ = 0;
    std::thread request_;

    QTreeWidget* tvNodes_;
    QGroupBox* gbDetail_;
    QCheckBox* classBoxes_[8];
    QLineEdit* edProtokol_;
    QLineEdit* edSoftware_;
    QTableWidget* sgFeatures_;
    QLineEdit* edFeature_;
    QLineEdit* edFtWaarde_;
    QPushButton* btnFtLezen_;
    QPushButton* btnFtSchrijven_;
    QLineEdit* edMagneetStart_;
    QLineEdit* edMagneetEind_;
    QLineEdit* edMeldStart_;
    QLineEdit* edMeldEind_;
    QPushButton* btnNodeWis_;
    QPushButton* sbIdentify_;
    QPushButton* btnOK_;
};
