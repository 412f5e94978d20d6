// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sampletablemodel.h"

#include "Prefault.h"
#include "Viewtext.h"

TSampleTableModel::TSampleTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TSampleTableModel::SetEmpty()
{
    // Counts and cells change only between the reset calls, so an attached view drops its indexes
    // and reads everything again afterwards.
    beginResetModel();
    m_columns = 1;
    // With no fixed row, SampleRows returns 1, so the grid is one column by one row and its only
    // cell is blank.
    m_fixedRows = 0;
    m_record = TTestRecord();
    m_accelUnit.clear();
    endResetModel();
}

void TSampleTableModel::SetTest(const TTestRecord& record, const std::string& accelUnit, const TFormatSettings& fs)
{
    beginResetModel();
    m_columns = 2;
    m_fixedRows = 1;
    m_record.SampleRate = record.SampleRate;
    m_record.SampleCount = record.SampleCount;
    const std::size_t n = record.Samples.size();
    // A new buffer is made only when the old one is too small. A test loaded after a larger one
    // reuses the earlier block, so assign writes into pages that are already mapped.
    if (m_record.Samples.capacity() < n) {
        // A block of a million samples is backed in one call rather than a
        // fault per page, each costly under virtualisation.
        std::vector<double> samples;
        samples.reserve(n);
        PrefaultForWrite(samples.data(), n * sizeof(double));
        m_record.Samples = std::move(samples);
    }
    // Only the rate, the count and the samples are kept, since the cells are formed from the rate
    // and the samples alone.
    m_record.Samples.assign(record.Samples.begin(), record.Samples.end());
    m_accelUnit = accelUnit;
    m_fs = fs;
    endResetModel();
}

std::string TSampleTableModel::CellText(int column, int gridRow) const
{
    if (column < 0 || column >= m_columns || gridRow < 0 || gridRow >= GridRowCount())
        return std::string();
    // No fixed row means the model is in the empty state set by SetEmpty, whose single cell has no
    // text.
    if (!m_fixedRows)
        return std::string();
    return TableCellText(m_record, column, gridRow, m_accelUnit, m_fs);
}

int TSampleTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : SampleRows();
}

int TSampleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TSampleTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    // Model row r is grid row r + 1. For example, model row 0 shows sample 0, and grid row 0 (the
    // titles) goes to headerData instead.
    return QString::fromStdString(CellText(index.column(), index.row() + m_fixedRows));
}

QVariant TSampleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header carries text, and only when there is a title row to take it from.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !m_fixedRows)
        return QVariant();
    return QString::fromStdString(CellText(section, 0));
}
