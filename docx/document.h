#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace pugi {
struct xml_node_struct;
}

namespace docx {

class DocumentData;

// A paragraph of the open document. A handle stays valid for the life of its Document, also while
// other paragraphs are read or changed. A default-constructed handle is null.
class Paragraph
{
public:
    Paragraph() = default;
    bool isNull() const { return m_node == nullptr; }

    // The paragraph's visible text; a line break reads as '\n', a tab as '\t'.
    QString text() const;
    // Replaces the paragraph's whole text. '\n' becomes a line break inside the same paragraph.
    // When the new text starts with the current text, the existing runs stay as they are and only
    // the rest is appended.
    void setText(const QString &text);

private:
    friend class DocumentData;
    Paragraph(DocumentData *doc, pugi::xml_node_struct *node) : m_doc(doc), m_node(node) { }
    DocumentData *m_doc = nullptr;
    pugi::xml_node_struct *m_node = nullptr;
};

// A table cell as it stands in its row (one w:tc), with its own paragraphs in order.
// Paragraphs of tables nested inside the cell are not among them.
class Cell
{
public:
    QList<Paragraph> paragraphs() const;

private:
    friend class DocumentData;
    Cell(DocumentData *doc, pugi::xml_node_struct *node) : m_doc(doc), m_node(node) { }
    DocumentData *m_doc = nullptr;
    pugi::xml_node_struct *m_node = nullptr;
};

class Row
{
public:
    QList<Cell> cells() const;

private:
    friend class DocumentData;
    Row(DocumentData *doc, pugi::xml_node_struct *node) : m_doc(doc), m_node(node) { }
    DocumentData *m_doc = nullptr;
    pugi::xml_node_struct *m_node = nullptr;
};

class Table
{
public:
    QList<Row> rows() const;

private:
    friend class DocumentData;
    Table(DocumentData *doc, pugi::xml_node_struct *node) : m_doc(doc), m_node(node) { }
    DocumentData *m_doc = nullptr;
    pugi::xml_node_struct *m_node = nullptr;
};

// A .docx package held in memory. Only word/document.xml is parsed and rewritten; every other part
// is written back byte for byte.
class Document
{
public:
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Opens the package at path. On failure returns null and sets *error to a short message in
    // Chinese that can be shown to the user as it stands.
    static std::unique_ptr<Document> open(const QString &path, QString *error);

    // The paragraphs at the top level of the body, in document order.
    QList<Paragraph> paragraphs() const;
    // The tables at the top level of the body, in document order.
    QList<Table> tables() const;

    // Writes the whole package to path through a temporary file in the same folder that is renamed
    // into place once complete: a failed save leaves no partial file and an existing file intact.
    // On failure returns false and sets *error to a short message in Chinese.
    bool save(const QString &path, QString *error) const;

private:
    explicit Document(std::unique_ptr<DocumentData> data);
    std::unique_ptr<DocumentData> m_data;
};

} // namespace docx
