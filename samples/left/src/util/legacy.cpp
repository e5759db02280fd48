// Two words of plain text, with no declarations or statements.
old code
