// One line of plain text that defines no function or type.
new code
