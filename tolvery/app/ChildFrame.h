#pragma once
// CFChildFrm: the window of one document inside the main frame: its document and view. It
// records whether the user keeps document windows maximised or normal, and new windows open
// the same way.
#include <QtWidgets/QMdiSubWindow>

#include <memory>

class CTolveryDoc;
class CTolveryView;

class CFChildFrm : public QMdiSubWindow {
public:
    /// Takes the document (already opened).
    explicit CFChildFrm(std::unique_ptr<CTolveryDoc> document, QWidget* parent = nullptr);
    ~CFChildFrm() override;

    CTolveryDoc& GetDocument() const { return *m_doc; }
    CTolveryView* GetView() const { return m_view; }

    /// Shows the frame with the recorded show command (3 maximised, else normal).
    void ActivateFrame();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<CTolveryDoc> m_doc;
    CTolveryView* m_view;
};
