import Orbelle.Base 1.0 as B

// The extra entries of an app's drop-down menu.
B.ItemModel {}
