// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "Units.h"
#include "Zud.h"

// The cells of the data table, formed when the view asks for them, so a test
// of a million samples costs no more to show than one of a hundred.
// Grid coordinates: row 0 is the fixed title row when there is one; the
// view shows it as the horizontal header, and model row r is grid row r + 1.
class TSampleTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSampleTableModel(QObject* parent = nullptr);

    // One column, one row, no fixed row, the cell empty.
    void SetEmpty();
    // Two columns, a title row and one row per sample.
    void SetTest(const TTestRecord& record, const std::string& accelUnit, const TFormatSettings& fs);

    int GridColumnCount() const { return m_columns; }
    int GridRowCount() const { return m_fixedRows + SampleRows(); }
    int FixedRowCount() const { return m_fixedRows; }
    std::string CellText(int column, int gridRow) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int SampleRows() const { return m_fixedRows ? static_cast<int>(m_record.Samples.size()) : 1; }

    int m_columns = 1;
    int m_fixedRows = 0;
    TTestRecord m_record;
    std::string m_accelUnit;
    TFormatSettings m_fs;
};
