import Norvy

// The employees of the place chosen in the header.
NamedItemsView { kind: "employees" }
