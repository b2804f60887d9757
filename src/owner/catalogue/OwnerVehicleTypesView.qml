import Norvy

// The vehicle types of the place chosen in the header.
NamedItemsView { kind: "vehicleTypes" }
